# Tests of the wizard's frame and navigation (mingw tree): real setup.exe
# files built with libqfpack, driven from outside through the wizard driver.
if(QF_WINDOWS AND TARGET qfpack_lib)
  foreach(name navigation layout)
    qf_add_gtest(Wizard_${name} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${name}_test.cpp
                 LIBS qfpack_lib qfwizard_driver DESKTOP)
    target_include_directories(Wizard_${name} PRIVATE ${PROJECT_SOURCE_DIR}/setup ${PROJECT_SOURCE_DIR}/tests/e2e)
    target_compile_definitions(Wizard_${name} PRIVATE
      "QF_SETUP_EXE=\"$<TARGET_FILE:qfsetup>\"" "QF_HOLD_EXE=\"$<TARGET_FILE:qfhold>\"")
    add_dependencies(Wizard_${name} qfsetup qfhold)
  endforeach()
endif()
