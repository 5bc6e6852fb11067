# The standard pages, the progress page and the restart prompt.
# What the pages write and decide runs in both trees (the host tree under the
# sanitizers).
qf_add_gtest(Wizard_pagetext SOURCES ${CMAKE_CURRENT_LIST_DIR}/pagetext_test.cpp LIBS qfsetup_pure)

if(QF_WINDOWS)
  # The progress display against controls of the test's own.
  qf_add_gtest(Wizard_progress_display SOURCES ${CMAKE_CURRENT_LIST_DIR}/progress_display_test.cpp
               LIBS qfruntime DESKTOP)
endif()

# The pages against real windows: setup.exe files built with libqfpack, driven
# from outside through the wizard driver. The finish page's test moves a file
# aside, which schedules the backup's deletion at the restart.
if(QF_WINDOWS AND TARGET qfpack_lib)
  foreach(name pages finish progress)
    set(locks DESKTOP)
    if(name STREQUAL "finish")
      list(APPEND locks RESTART_LIST)
    endif()
    qf_add_gtest(Wizard_${name} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${name}_test.cpp
                 LIBS qfpack_lib qfwizard_driver ${locks})
    target_include_directories(Wizard_${name} PRIVATE ${PROJECT_SOURCE_DIR}/setup ${PROJECT_SOURCE_DIR}/tests/e2e)
    target_compile_definitions(Wizard_${name} PRIVATE
      "QF_SETUP_EXE=\"$<TARGET_FILE:qfsetup>\"" "QF_HOLD_EXE=\"$<TARGET_FILE:qfhold>\"")
    add_dependencies(Wizard_${name} qfsetup qfhold)
  endforeach()

  # The restart prompt in a Wine prefix of its own: "restart now" ends the
  # session's windowed processes and carries out the pending renames.
  add_executable(Wizard_restartprompt_steps ${CMAKE_CURRENT_LIST_DIR}/restartprompt_steps.cpp)
  qf_target(Wizard_restartprompt_steps)
  target_link_libraries(Wizard_restartprompt_steps PRIVATE qfpack_lib qfwizard_driver GTest::gtest GTest::gtest_main)
  target_include_directories(Wizard_restartprompt_steps PRIVATE ${PROJECT_SOURCE_DIR}/tests
                             ${PROJECT_SOURCE_DIR}/setup ${PROJECT_SOURCE_DIR}/tests/e2e)
  target_compile_definitions(Wizard_restartprompt_steps PRIVATE
    "QF_SETUP_EXE=\"$<TARGET_FILE:qfsetup>\"" "QF_HOLD_EXE=\"$<TARGET_FILE:qfhold>\"")
  add_dependencies(Wizard_restartprompt_steps qfsetup qfhold)
  add_test(NAME Wizard_restartprompt
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/restartprompt.sh $<TARGET_FILE:Wizard_restartprompt_steps>
                   ${CMAKE_BINARY_DIR}/wine-wizard-restartprompt)
  set_tests_properties(Wizard_restartprompt PROPERTIES TIMEOUT 300)
endif()

if(QF_WINDOWS AND TARGET qfpack_lib)
  # Hostile wizard data: texts, titles and trees that must not freeze the
  # page or grow the process, and damaged data that is refused with a word.
  qf_add_gtest(Wizard_hostile SOURCES ${CMAKE_CURRENT_LIST_DIR}/hostile_test.cpp
               LIBS qfpack_lib qfwizard_driver psapi DESKTOP)
  target_include_directories(Wizard_hostile PRIVATE ${PROJECT_SOURCE_DIR}/setup ${PROJECT_SOURCE_DIR}/tests/e2e)
  target_compile_definitions(Wizard_hostile PRIVATE
    "QF_SETUP_EXE=\"$<TARGET_FILE:qfsetup>\"" "QF_HOLD_EXE=\"$<TARGET_FILE:qfhold>\"")
  add_dependencies(Wizard_hostile qfsetup qfhold)
endif()
