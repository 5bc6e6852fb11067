// ByteView is header-only; this unit keeps the reader library non-empty and
// checks that the header compiles on its own.
#include "format/bytes.h"
