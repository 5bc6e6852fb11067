// The byte source of the decompressors and the zlib and libbzip2 stream
// decoders, into a file or into memory.
#include "package/stream.h"

#include <bzlib.h>
#include <zlib.h>

#include "base/fileutil.h"
#include "base/memory.h"
#include "base/runcontrol.h"
#include "format/stream.h"
#include "package/loader.h"
#include "package/volumes.h"

using namespace qf::format;


namespace {

// The decoder of the main thread, kept from one stream to the next.
StreamDecoder mainDecoder;

// One decompression: where the input comes from and where the output goes.
struct Job {
  const StreamIo* io;  // reads the input and takes the output
  StreamDecoder* decoder;
  uint64_t remaining;  // compressed bytes not read yet
  uint8_t* input;
  uint32_t inputSize;
  bool emits;          // output goes to io->emit; otherwise into the caller's buffer
  uint8_t* output;     // the output block (emitted) or the caller's buffer (memory)
  uint32_t outputSize;
  uint32_t initPlace;  // detail places of this job
  uint32_t runPlace;
  StreamOutcome* outcome;
};

// Fills the input buffer with the next block of the stream: the bytes read
// in *got (0 when the stream's input is used up). Answers 0 or ReadFailed.
int Refill(Job& job, uint32_t* got) {
  uint32_t n = job.remaining < job.inputSize ? uint32_t(job.remaining) : job.inputSize;
  job.remaining -= n;
  *got = n;
  if (n && job.io->read(job.io->context, job.input, n) != 0) return StreamResult::ReadFailed;
  return StreamResult::Ok;
}

// Hands the produced part of the output block on; the next output block is
// the one the taker answers. Answers 0 or WriteFailed.
int Emit(Job& job, uint32_t produced) {
  if (produced == 0) return StreamResult::Ok;
  uint8_t* next = job.io->emit(job.io->context, job.output, produced);
  if (!next) return StreamResult::WriteFailed;
  job.output = next;
  return StreamResult::Ok;
}

void SetDetail(Job& job, uint32_t place, int code) {
  job.outcome->detail = MakeStreamDetail(place, code);
  job.outcome->detailSet = true;
}

int RunZlib(Job& job) {
  const bool emits = job.emits;
  StreamDecoder& d = *job.decoder;
  z_stream& z = d.z;
  int rc;
  if (d.zlibReady) {
    rc = inflateReset(&z);
  } else {
    ZeroMemory(&z, sizeof z);
    rc = inflateInit_(&z, "1.1.3", int(sizeof(z_stream)));
    d.zlibReady = rc == Z_OK;
  }
  if (rc != Z_OK) {
    SetDetail(job, job.initPlace, rc);
    return rc == Z_MEM_ERROR ? StreamResult::OutOfMemory : StreamResult::DataError;
  }
  z.next_in = nullptr;
  z.avail_in = 0;
  z.next_out = job.output;
  z.avail_out = job.outputSize;

  int failure = StreamResult::Ok;  // a read or write failure, which wins over the library's code
  bool finishing = false;          // the input is used up or the stream has ended
  for (;;) {
    if (!finishing && z.avail_in == 0) {
      uint32_t got = 0;
      if ((failure = Refill(job, &got)) != StreamResult::Ok) break;
      if (got == 0) {
        finishing = true;
      } else {
        z.next_in = job.input;
        z.avail_in = got;
      }
    }
    uInt before = z.avail_out;
    rc = inflate(&z, finishing ? Z_FINISH : Z_NO_FLUSH);
    uint32_t produced = before - z.avail_out;
    if (emits) {
      if ((failure = Emit(job, produced)) != StreamResult::Ok) break;
      z.next_out = job.output;
      z.avail_out = job.outputSize;
    }
    if (!finishing) {
      if (rc == Z_OK) continue;
      if (rc == Z_STREAM_END) {
        finishing = true;
        continue;
      }
    } else if ((rc == Z_OK || rc == Z_BUF_ERROR) && produced > 0) {
      // Finishing goes on while output comes; with Z_FINISH the library
      // reports a full output block as Z_BUF_ERROR.
      continue;
    } else if (rc == Z_OK) {
      rc = Z_BUF_ERROR;  // finishing without output and without the end: the stream is cut
    }
    break;
  }
  if (failure != StreamResult::Ok) return failure;
  if (rc == Z_STREAM_END) {
    if (emits) job.outcome->detailCleared = true;
    return StreamResult::Ok;
  }
  SetDetail(job, job.runPlace, rc);
  return rc == Z_MEM_ERROR ? StreamResult::OutOfMemory : StreamResult::DataError;
}

// libbzip2's memory comes from the decoder's own blocks: the same sizes are
// asked for by every stream of a package, so they are given out again
// instead of being freed and allocated anew for every file.
void* BzAllocate(void* opaque, int items, int size) {
  auto* d = static_cast<StreamDecoder*>(opaque);
  size_t bytes = size_t(items) * size_t(size);
  for (auto& b : d->blocks)
    if (b.data && !b.inUse && b.size == bytes) {
      b.inUse = true;
      return b.data;
    }
  // A size the blocks kept do not have: those not in use go, so that a
  // package with streams of several block sizes keeps at most one of each use.
  for (auto& b : d->blocks)
    if (b.data && !b.inUse) {
      FreeBytes(b.data);
      b = {};
    }
  void* data = AllocateBytes(bytes);
  if (!data) return nullptr;
  for (auto& b : d->blocks)
    if (!b.data) {
      b.data = data;
      b.size = bytes;
      b.inUse = true;
      return data;
    }
  return data;  // not kept
}

void BzFree(void* opaque, void* data) {
  auto* d = static_cast<StreamDecoder*>(opaque);
  for (auto& b : d->blocks)
    if (b.data == data) {
      b.inUse = false;
      return;
    }
  FreeBytes(data);
}

int RunBzip2(Job& job) {
  const bool emits = job.emits;
  bz_stream b;
  ZeroMemory(&b, sizeof b);
  b.bzalloc = BzAllocate;
  b.bzfree = BzFree;
  b.opaque = job.decoder;
  int rc = BZ2_bzDecompressInit(&b, 0, 0);
  if (rc != BZ_OK) {
    SetDetail(job, job.initPlace, rc);
    return rc == BZ_MEM_ERROR ? StreamResult::OutOfMemory : StreamResult::DataError;
  }
  b.next_out = reinterpret_cast<char*>(job.output);
  b.avail_out = job.outputSize;

  int result = -1;  // decided by a read or write failure or a stop without progress
  bool inputDone = false;
  for (;;) {
    if (!inputDone && b.avail_in == 0) {
      uint32_t got = 0;
      if ((result = Refill(job, &got)) != StreamResult::Ok) break;
      result = -1;
      if (got == 0) {
        inputDone = true;
      } else {
        b.next_in = reinterpret_cast<char*>(job.input);
        b.avail_in = got;
      }
    }
    unsigned inBefore = b.avail_in, outBefore = b.avail_out;
    rc = BZ2_bzDecompress(&b);
    if (rc != BZ_OK && rc != BZ_STREAM_END) {
      SetDetail(job, job.runPlace, rc);
      break;
    }
    uint32_t produced = outBefore - b.avail_out;
    if (emits) {
      if ((result = Emit(job, produced)) != StreamResult::Ok) break;
      result = -1;
      b.next_out = reinterpret_cast<char*>(job.output);
      b.avail_out = job.outputSize;
    }
    if (rc == BZ_STREAM_END) break;
    // The library may still hand out buffered output after the input is used
    // up; a call that neither takes input nor gives output means that the
    // stream is cut (or, into memory, that the buffer is full).
    if (b.avail_in == inBefore && produced == 0) {
      result = StreamResult::DataError;
      break;
    }
  }
  BZ2_bzDecompressEnd(&b);
  if (result >= 0) return result;
  if (rc > BZ_OK) return StreamResult::Ok;  // BZ_STREAM_END and the other positive codes
  return rc == BZ_MEM_ERROR ? StreamResult::OutOfMemory : StreamResult::DataError;
}

// Reads the method byte and runs the decoder it names. A stream of length 0
// has no method byte and is refused; one of length 1 is empty.
int Decompress(Job& job, uint64_t length) {
  const bool emits = job.emits;
  if (!IsValidStreamLength(length)) return StreamResult::DataError;
  uint8_t method = 0;
  if (job.io->read(job.io->context, &method, 1) != 0) return StreamResult::DataError;
  job.remaining = length - kStreamMethodSize;
  if (job.remaining == 0) return StreamResult::Ok;
  if (!IsKnownStreamMethod(method)) return StreamResult::DataError;

  bool zlib = method == StreamMethod::Zlib;
  job.initPlace = emits
                      ? (zlib ? StreamDetailPlace::ZlibInitToFile : StreamDetailPlace::Bzip2InitToFile)
                      : (zlib ? StreamDetailPlace::ZlibInitToMemory : StreamDetailPlace::Bzip2InitToMemory);
  job.runPlace =
      emits ? (zlib ? StreamDetailPlace::ZlibInflateToFile : StreamDetailPlace::Bzip2DecompressToFile)
            : (zlib ? StreamDetailPlace::ZlibInflateToMemory : StreamDetailPlace::Bzip2DecompressToMemory);
  return zlib ? RunZlib(job) : RunBzip2(job);
}

// The main thread's decompressions: input through ReadSourceBytes (which
// follows the volumes), output into a file with the running checksum.
struct FileTarget {
  HANDLE* source;
  HANDLE target;
  uint64_t written;
  uint32_t checksum;
};

int ReadFromSource(void* context, uint8_t* buffer, uint32_t count) {
  return ReadSourceBytes(static_cast<FileTarget*>(context)->source, buffer, count);
}

uint8_t* WriteToTarget(void* context, uint8_t* block, uint32_t count) {
  auto* f = static_cast<FileTarget*>(context);
  if (WriteFileExact(f->target, block, count) != FileOk) return nullptr;
  f->checksum = UpdateChecksum(f->checksum, block, count);
  f->written += count;
  return block;
}

// The outcome's detail code into runControl, as the decompression operations
// leave it.
void ApplyOutcome(const StreamOutcome& outcome) {
  if (outcome.detailSet)
    runControl.detailCode = outcome.detail;
  else if (outcome.detailCleared)
    runControl.detailCode = 0;
}

int DecompressThroughMainDecoder(const StreamIo& io, bool emits, uint8_t* output, uint32_t outputSize,
                                 uint64_t length) {
  StreamOutcome outcome{};
  Job job{};
  job.io = &io;
  job.decoder = &mainDecoder;
  job.emits = emits;
  job.outcome = &outcome;
  job.inputSize = kStreamInputBlock;
  job.input = static_cast<uint8_t*>(AllocateZeroedBytes(kStreamInputBlock));
  bool ownOutput = emits && !output;
  if (ownOutput) output = static_cast<uint8_t*>(AllocateZeroedBytes(kStreamOutputBlock));
  job.output = output;
  job.outputSize = outputSize;
  int result = StreamResult::OutOfMemory;
  if (job.input && (!emits || job.output)) result = Decompress(job, length);
  ReleasePackageMemory(job.input);
  if (ownOutput) ReleasePackageMemory(output);
  ApplyOutcome(outcome);
  return result;
}

}  // namespace

int DecodeStream(StreamDecoder& decoder, const StreamIo& io, uint64_t length, uint8_t* input,
                 uint32_t inputSize, uint8_t* output, uint32_t outputSize, StreamOutcome* outcome) {
  *outcome = StreamOutcome{};
  Job job{};
  job.io = &io;
  job.decoder = &decoder;
  job.emits = true;
  job.outcome = outcome;
  job.input = input;
  job.inputSize = inputSize;
  job.output = output;
  job.outputSize = outputSize;
  return Decompress(job, length);
}

void ReleaseStreamDecoder(StreamDecoder& decoder) {
  if (decoder.zlibReady) inflateEnd(&decoder.z);
  for (auto& b : decoder.blocks)
    FreeBytes(b.data);
  ZeroMemory(&decoder, sizeof decoder);
}

void ReleaseMainStreamDecoder() {
  ReleaseStreamDecoder(mainDecoder);
}

void ResetStreamStateForTests() { ReleaseMainStreamDecoder(); }

int ReadSourceBytes(HANDLE* source, void* buffer, uint32_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  if (dataAreaFile && *source == dataAreaFile) {
    // The file data goes on in the next volume where this one ends.
    SetupPackage& p = setupPackage;
    while (count > 0) {
      if (p.volumeRemaining >= count) {
        if (ReadFileExact(*source, out, count) != FileOk) return 1;
        p.volumeRemaining -= count;
        return 0;
      }
      uint32_t part = uint32_t(p.volumeRemaining);
      if (part) {
        if (ReadFileExact(*source, out, part) != FileOk) return 1;
        out += part;
        count -= part;
      }
      p.volumeRemaining = 0;
      *source = OpenNextDataVolume();
      if (*source == INVALID_HANDLE_VALUE) return 1;
    }
    return 0;
  }
  return ReadFileExact(*source, out, count) == FileOk ? 0 : 1;
}

int DecompressToFile(HANDLE target, HANDLE* source, uint64_t length, uint64_t* bytesWritten,
                     uint32_t* checksum) {
  if (bytesWritten) *bytesWritten = 0;
  if (checksum) *checksum = 0;
  FileTarget f{source, target, 0, 0};
  StreamIo io{&ReadFromSource, &WriteToTarget, &f};
  int result = DecompressThroughMainDecoder(io, true, nullptr, kStreamOutputBlock, length);
  if (bytesWritten) *bytesWritten = f.written;
  if (checksum) *checksum = f.checksum;
  return result;
}

int DecompressToMemory(void* buffer, HANDLE* source, uint32_t capacity, uint64_t length) {
  FileTarget f{source, nullptr, 0, 0};
  StreamIo io{&ReadFromSource, nullptr, &f};
  return DecompressThroughMainDecoder(io, false, static_cast<uint8_t*>(buffer), capacity, length);
}
