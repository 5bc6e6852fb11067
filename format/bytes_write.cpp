// Writers live in *_write.cpp units beside their readers.
#include "format/bytes_write.h"
