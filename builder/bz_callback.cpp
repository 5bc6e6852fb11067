// The Windows build of libbzip2 leaves out its stdio layer (as the runtime
// needs it), and with it the report of an internal error, which its user
// supplies. Such an error means libbzip2 itself is broken and nothing it
// produced can be trusted, so the builder stops at once.
//
// This file is a library of its own, linked right after libbzip2: the linker
// takes it only when nothing else has supplied the function, so a program
// that links the runtime as well gets the runtime's.
#include <cstdio>
#include <cstdlib>

extern "C" void bz_internal_error(int code) {
  std::fprintf(stderr, "qfpack: internal error %d in libbzip2\n", code);
  std::abort();
}
