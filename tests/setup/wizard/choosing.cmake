# The install folder, components and user information pages.
# The rules without system calls, in both trees.
qf_add_gtest(Wizard_choosing_rules SOURCES ${CMAKE_CURRENT_LIST_DIR}/choosing_rules_test.cpp
             LIBS qfsetup_pure qfformat_write)
