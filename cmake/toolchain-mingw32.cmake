# Cross-compiles the Windows programs (i686, posix thread model) with mingw-w64.
# The posix compilers are required: the win32 thread model has no std::mutex,
# and googletest does not build without it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(QF_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${QF_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QF_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QF_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${QF_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${QF_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")

# libbzip2 is built by scripts/bootstrap.sh into build/deps/mingw.
get_filename_component(_qf_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(QF_MINGW_DEPS "${_qf_root}/build/deps/mingw" CACHE PATH "prefix with the mingw builds of third-party libraries")

set(CMAKE_FIND_ROOT_PATH /usr/${QF_MINGW_TRIPLE} ${QF_MINGW_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under Wine; scripts/test.sh starts the Wine session.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
