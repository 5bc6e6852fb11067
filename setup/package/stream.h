// Compressed data streams: the byte source the decompressors read from (an
// ordinary open file, or the file data area, which goes on over the
// continuation volumes), and the decompression of a zlib or libbzip2 stream
// into a file or into memory, with the result and detail codes.
//
// A stream is one method byte (format/stream.h) and the compressed data; its
// length includes the method byte. Memory use is fixed: 8 KiB of input and
// 32 KiB of output (into a file) plus the libraries' state.
#pragma once
#include <windows.h>

#include <cstdint>

// The progress page's service function, called with 0 after every 4096 bytes
// of plain reads, so that the window stays responsive while a long external
// file is read. Null while no progress page exists.
extern void (*progressService)(int);

// Reads count bytes from *source. When *source is the data-area handle
// (dataAreaFile, volumes.h), the read follows the volumes: at the end of one
// the next is opened, and *source (and dataAreaFile) become its handle.
// Answers 0, or 1 on a read failure, a short read or a volume that cannot be
// opened.
int ReadSourceBytes(HANDLE* source, void* buffer, uint32_t count);

// Decompresses the stream of `length` bytes at the position of *source into
// the file `target`. bytesWritten and checksum (each optional, both set to 0
// first) receive the bytes written and their running checksum. Answers a
// StreamResult (format/stream.h); a data error leaves the library's code in
// runControl.detailCode.
int DecompressToFile(HANDLE target, HANDLE* source, uint64_t length, uint64_t* bytesWritten,
                     uint32_t* checksum);

// Decompresses the stream of `length` bytes at the position of *source into
// buffer, which holds capacity bytes; output that does not fit is a data
// error. Answers a StreamResult.
int DecompressToMemory(void* buffer, HANDLE* source, uint32_t capacity, uint64_t length);

// Starts the 4096-byte budget of plain reads afresh (for tests).
void ResetReadBudget();
