# Shared compile settings and helpers for both trees.

set(QF_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)

# Sanitizers apply to every host target (libraries and tests alike), so that
# the pure runtime code is checked wherever the host tests call it.
if(NOT WIN32 AND QF_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(WIN32)
  # Every Windows program is self-contained: nothing but system DLLs at run time.
  add_link_options(-static -static-libgcc -static-libstdc++)
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
endif()

# Settings for code that goes into qfsetup.exe: plain C++ without exceptions,
# RTTI or libstdc++ containers, optimised for size. The image has to stay far
# below the 300,000-byte window in which the package marker is searched.
set(QF_RUNTIME_COPTS -Os -fno-exceptions -fno-rtti -fno-threadsafe-statics -fcheck-new
    -ffunction-sections -fdata-sections -fno-asynchronous-unwind-tables)
# In the Windows tree the runtime's code is also kept for link-time
# optimisation, which qfsetup.exe's link uses (setup/CMakeLists.txt). The
# objects are fat, and every other program links without the linker plugin,
# so the tests that link the same libraries take their ordinary code (with
# the plugin, mingw's linker would also read the optimiser's symbols and find
# the inline variables of the headers defined twice).
# QF_RUNTIME_C_OPTS: the same for the C libraries built into it (zlib).
set(QF_RUNTIME_C_OPTS -Os -ffunction-sections -fdata-sections -fno-asynchronous-unwind-tables)
if(WIN32)
  list(APPEND QF_RUNTIME_COPTS -flto -ffat-lto-objects)
  list(APPEND QF_RUNTIME_C_OPTS -flto -ffat-lto-objects)
  add_link_options(-fno-use-linker-plugin)
endif()

function(qf_runtime_target target)
  target_compile_options(${target} PRIVATE ${QF_WARNINGS} $<$<COMPILE_LANGUAGE:CXX>:${QF_RUNTIME_COPTS}>)
endfunction()

function(qf_target target)
  target_compile_options(${target} PRIVATE ${QF_WARNINGS})
endfunction()

# qf_link_gtest(target LIBS...)
# Links a test program with LIBS and googletest; a Windows one also with the
# wait for its starting threads at the end (tests/support/started_threads.cpp).
function(qf_link_gtest target)
  target_link_libraries(${target} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main)
  if(TARGET qftest_started_threads)
    target_link_libraries(${target} PRIVATE qftest_started_threads)
  endif()
endfunction()

# qf_add_gtest(name SOURCES ... LIBS ... [LABELS ...] [ENV ...] [DESKTOP] [RESTART_LIST])
# One test executable, registered as one ctest test. DESKTOP marks a test that
# creates or looks for setup main windows ("ViduViClass") or runs a setup
# with a wizard: such tests share one desktop, so ctest runs them one at a time.
# RESTART_LIST marks a test whose processes schedule replacements at the
# restart or take them out again: the list is one registry value that every
# writer reads and rewrites whole, so such tests also run one at a time.
function(qf_add_gtest name)
  cmake_parse_arguments(T "DESKTOP;RESTART_LIST" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV;ARGS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  qf_target(${name})
  qf_link_gtest(${name} ${T_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name} ${T_ARGS})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
  if(T_ENV)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${T_ENV}")
  endif()
  set(locks)
  if(T_DESKTOP)
    list(APPEND locks desktop)
  endif()
  if(T_RESTART_LIST)
    list(APPEND locks restart-list)
  endif()
  if(locks)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${locks}")
  endif()
endfunction()
