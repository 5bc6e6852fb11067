// The byte source of the decompressors and the zlib and libbzip2 stream
// decoders, into a file or into memory.
#include "package/stream.h"

#include <bzlib.h>
#include <zlib.h>

#include "engine/fileutil.h"
#include "format/stream.h"
#include "package/loader.h"
#include "package/volumes.h"
#include "startup/runcontrol.h"

using namespace qf::format;

void (*progressService)(int) = nullptr;


namespace {

int readBudget = kReadProgressBudget;

// One decompression: where the input comes from and where the output goes.
struct Job {
  HANDLE* source;
  uint64_t remaining;  // compressed bytes not read yet
  uint8_t* input;      // kStreamInputBlock bytes
  bool toFile;         // output into target; otherwise into the caller's buffer
  HANDLE target;       // the file written to
  uint8_t* output;     // the output block (file) or the caller's buffer (memory)
  uint32_t outputSize;
  uint64_t written;
  uint32_t checksum;
  uint32_t initPlace;  // detail places of this job
  uint32_t runPlace;
};

// Fills the input buffer with the next block of the stream: the bytes read
// in *got (0 when the stream's input is used up). Answers 0 or ReadFailed.
int Refill(Job& job, uint32_t* got) {
  uint32_t n = job.remaining < kStreamInputBlock ? uint32_t(job.remaining) : uint32_t(kStreamInputBlock);
  job.remaining -= n;
  *got = n;
  if (n && ReadSourceBytes(job.source, job.input, n) != 0) return StreamResult::ReadFailed;
  return StreamResult::Ok;
}

// Writes the produced part of the output block to the target file. Answers 0
// or WriteFailed.
int WriteOutput(Job& job, uint32_t produced) {
  if (produced == 0) return StreamResult::Ok;
  if (WriteFileExact(job.target, job.output, produced) != FileOk) return StreamResult::WriteFailed;
  job.checksum = UpdateChecksum(job.checksum, job.output, produced);
  job.written += produced;
  return StreamResult::Ok;
}

void SetDetail(uint32_t place, int code) {
  runControl.detailCode = MakeStreamDetail(place, code);
}

int RunZlib(Job& job) {
  const bool toFile = job.toFile;
  z_stream z;
  ZeroMemory(&z, sizeof z);
  z.next_out = job.output;
  z.avail_out = job.outputSize;
  int rc = inflateInit_(&z, "1.1.3", int(sizeof(z_stream)));
  if (rc != Z_OK) {
    SetDetail(job.initPlace, rc);
    return rc == Z_MEM_ERROR ? StreamResult::OutOfMemory : StreamResult::DataError;
  }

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
    if (toFile) {
      if ((failure = WriteOutput(job, produced)) != StreamResult::Ok) break;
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
  inflateEnd(&z);
  if (failure != StreamResult::Ok) return failure;
  if (rc == Z_STREAM_END) {
    if (toFile) runControl.detailCode = 0;
    return StreamResult::Ok;
  }
  SetDetail(job.runPlace, rc);
  return rc == Z_MEM_ERROR ? StreamResult::OutOfMemory : StreamResult::DataError;
}

int RunBzip2(Job& job) {
  const bool toFile = job.toFile;
  bz_stream b;
  ZeroMemory(&b, sizeof b);
  int rc = BZ2_bzDecompressInit(&b, 0, 0);
  if (rc != BZ_OK) {
    SetDetail(job.initPlace, rc);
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
      SetDetail(job.runPlace, rc);
      break;
    }
    uint32_t produced = outBefore - b.avail_out;
    if (toFile) {
      if ((result = WriteOutput(job, produced)) != StreamResult::Ok) break;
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
  const bool toFile = job.toFile;
  if (!IsValidStreamLength(length)) return StreamResult::DataError;
  uint8_t method = 0;
  if (ReadSourceBytes(job.source, &method, 1) != 0) return StreamResult::DataError;
  job.remaining = length - kStreamMethodSize;
  if (job.remaining == 0) return StreamResult::Ok;
  if (!IsKnownStreamMethod(method)) return StreamResult::DataError;

  bool zlib = method == StreamMethod::Zlib;
  job.initPlace = toFile
                      ? (zlib ? StreamDetailPlace::ZlibInitToFile : StreamDetailPlace::Bzip2InitToFile)
                      : (zlib ? StreamDetailPlace::ZlibInitToMemory : StreamDetailPlace::Bzip2InitToMemory);
  job.runPlace =
      toFile ? (zlib ? StreamDetailPlace::ZlibInflateToFile : StreamDetailPlace::Bzip2DecompressToFile)
             : (zlib ? StreamDetailPlace::ZlibInflateToMemory : StreamDetailPlace::Bzip2DecompressToMemory);
  job.input = static_cast<uint8_t*>(AllocatePackageMemory(kStreamInputBlock));
  if (toFile) job.output = static_cast<uint8_t*>(AllocatePackageMemory(kStreamOutputBlock));
  int result = StreamResult::OutOfMemory;
  if (job.input && (!toFile || job.output)) result = zlib ? RunZlib(job) : RunBzip2(job);
  ReleasePackageMemory(job.input);
  if (toFile) ReleasePackageMemory(job.output);
  return result;
}

}  // namespace

void ResetReadBudget() {
  readBudget = kReadProgressBudget;
}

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
  int result = ReadFileExact(*source, out, count) == FileOk ? 0 : 1;
  // Long reads of other files keep the progress page responsive.
  readBudget -= int(count);
  if (readBudget <= 0) {
    readBudget = kReadProgressBudget;
    if (progressService) progressService(0);
  }
  return result;
}

int DecompressToFile(HANDLE target, HANDLE* source, uint64_t length, uint64_t* bytesWritten,
                     uint32_t* checksum) {
  if (bytesWritten) *bytesWritten = 0;
  if (checksum) *checksum = 0;
  Job job{};
  job.source = source;
  job.toFile = true;
  job.target = target;
  job.outputSize = kStreamOutputBlock;
  int result = Decompress(job, length);
  if (bytesWritten) *bytesWritten = job.written;
  if (checksum) *checksum = job.checksum;
  return result;
}

int DecompressToMemory(void* buffer, HANDLE* source, uint32_t capacity, uint64_t length) {
  Job job{};
  job.source = source;
  job.toFile = false;
  job.output = static_cast<uint8_t*>(buffer);
  job.outputSize = capacity;
  return Decompress(job, length);
}
