# Rich text: the markup parser in both trees (the host tree under the
# sanitizers).
qf_add_gtest(Wizard_markup SOURCES markup_test.cpp LIBS qfsetup_pure)
