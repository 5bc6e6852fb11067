// A library that stands for one planted next to the program: the tests check
// that it is found by the default search and not once the search is restricted.
#include <windows.h>

extern "C" __declspec(dllexport) int QfPlanted() {
  return 1;
}
