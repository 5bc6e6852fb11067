# Rich text: the markup parser in both trees (the host tree under the
# sanitizers).
qf_add_gtest(Wizard_markup SOURCES markup_test.cpp LIBS qfsetup_pure)

if(QF_WINDOWS AND TARGET qfpack_lib)
  # Real RichEdit controls in the test's own window: formats, links and their
  # clicks, label-like and editable text, the page's default text colour.
  qf_add_gtest(Wizard_richtext SOURCES richtext_test.cpp LIBS qfruntime qfpack_lib DESKTOP)
endif()
