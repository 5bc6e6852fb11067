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
#include <zlib.h>

#include <cstdint>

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

// The read state back to the start of the process: the main decoder's
// memory freed (for tests).
void ResetStreamStateForTests();

// A decoder that keeps its memory from one stream to the next: zlib's state
// (reset for every stream) and the blocks libbzip2 asks for. One per thread;
// the main thread's is used by the two operations above.
struct StreamDecoder {
  z_stream z;
  bool zlibReady;
  struct Block {
    void* data;
    size_t size;
    bool inUse;
  } blocks[4];
};

// Where a decode gets its input and puts its output. read fills count bytes
// (0, or non-zero on failure); emit takes count bytes from block and answers
// the output block to use next, or null to stop (a write failure or a stop
// the taker asked for).
struct StreamIo {
  int (*read)(void* context, uint8_t* buffer, uint32_t count);
  uint8_t* (*emit)(void* context, uint8_t* block, uint32_t count);
  void* context;
};

// What a decode did to the detail code: set it to detail, or clear it (a
// zlib stream that ended well); neither leaves it as it was. Kept apart so
// that a decode on another thread touches no process-wide state.
struct StreamOutcome {
  uint32_t detail;
  bool detailSet;
  bool detailCleared;
};

// Decodes the stream of `length` bytes (method byte included) that io reads,
// with the detail places of a decompression into a file. input holds
// inputSize bytes, output outputSize. Answers a StreamResult. Safe on any
// thread with a decoder of its own.
int DecodeStream(StreamDecoder& decoder, const StreamIo& io, uint64_t length, uint8_t* input,
                 uint32_t inputSize, uint8_t* output, uint32_t outputSize, StreamOutcome* outcome);

// Frees what a decoder keeps.
void ReleaseStreamDecoder(StreamDecoder& decoder);
// Frees what the main thread's decoder keeps (at the end of an installation).
void ReleaseMainStreamDecoder();
