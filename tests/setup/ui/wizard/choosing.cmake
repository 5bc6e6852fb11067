# The install folder, components and user information pages.
# The rules without system calls, in both trees.
qf_add_gtest(Wizard_choosing_rules SOURCES ${CMAKE_CURRENT_LIST_DIR}/choosing_rules_test.cpp
             LIBS qfsetup_pure qfformat_write)

if(QF_WINDOWS AND TARGET qfsetup)
  # The component tree against the real tree control, clicked with the mouse.
  qf_add_gtest(Wizard_components SOURCES ${CMAKE_CURRENT_LIST_DIR}/components_test.cpp
               LIBS qfruntime qfformat_write comctl32 DESKTOP)
  target_compile_definitions(Wizard_components PRIVATE "QF_SETUP_EXE=\"$<TARGET_FILE:qfsetup>\"")
  add_dependencies(Wizard_components qfsetup)
endif()

if(QF_WINDOWS AND TARGET qfpack_lib AND TARGET qfwizard_driver)
  # The folder and user information pages of real setups, driven from outside.
  # The default look: the frame's figures and every text fitting its control.
  foreach(name choosing_pages choosing_walk look)
    qf_add_gtest(Wizard_${name} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${name}_test.cpp
                 LIBS qfpack_lib qfwizard_driver qfruntime DESKTOP)
    target_include_directories(Wizard_${name} PRIVATE ${PROJECT_SOURCE_DIR}/setup ${PROJECT_SOURCE_DIR}/tests/e2e)
    target_compile_definitions(Wizard_${name} PRIVATE
      "QF_SETUP_EXE=\"$<TARGET_FILE:qfsetup>\"" "QF_HOLD_EXE=\"$<TARGET_FILE:qfhold>\"")
    add_dependencies(Wizard_${name} qfsetup qfhold)
  endforeach()
endif()
