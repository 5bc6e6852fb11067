// The plain program that scripts/bench-install.sh compares the setup with,
// run under Wine:
//
//   qfbench_install inflate SETUP.exe FOLDER [--rename]
//
// inflates the stored stream of every file record of the setup straight into
// FOLDER\<name>, with the setup's buffer sizes (8 KiB in, 32 KiB out); with
// --rename each file is written under a temporary name first and renamed, as
// the setup does. No checksum, no overwrite rules, no message pumping.
// Output: one line of key=value pairs.
#include <bzlib.h>
#include <windows.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "format/container.h"
#include "format/filetable.h"
#include "format/stream.h"

namespace {

using namespace qf::format;

// Measures how long plain unpacking of a setup takes. Inflate reads the head of the file into
// memory, finds the marker and walks the chunks behind it for two things: the file table and the
// position where the file data starts. It then goes through the table's records, seeks to the
// stored stream of a wanted one and lets InflateStream pass it through two shared buffers into a
// new file. The clock runs from before the setup is opened until it is closed. A failure prints an
// error line and gives exit code 1, wrong usage gives 2.
constexpr size_t kIn = 8192;
constexpr size_t kOut = 32768;

// Only the difference of two calls has a meaning. The frequency is fixed while the system runs, so
// it is asked for once; at 10,000,000 ticks a second, 25,000,000 ticks are 2.5 s.
double Seconds() {
  static LARGE_INTEGER frequency{};
  if (!frequency.QuadPart) QueryPerformanceFrequency(&frequency);
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return double(now.QuadPart) / double(frequency.QuadPart);
}

// Widens byte by byte without a code page, which suits ASCII arguments. The cast to unsigned char
// prevents sign extension: 0xE9 becomes 0x00E9, not 0xFFE9.
std::wstring Wide(const char* s) {
  std::wstring w;
  for (; *s; ++s) w += wchar_t(static_cast<unsigned char>(*s));
  return w;
}

// The body of a chunk, decompressed when it is stored compressed.
bool ChunkBody(const uint8_t* data, const ChunkHeader& h, size_t at, std::vector<uint8_t>* out) {
  const uint8_t* body = data + at;
  if (!(h.flags & ChunkFlags::Compressed)) {
    out->assign(body, body + h.length);
    return true;
  }
  // A compressed body starts with its unpacked size; after the prefix come the method byte and the
  // stream, hence the length - 1 below.
  uint32_t payload = LoadU32(body);
  out->assign(payload, 0);
  const uint8_t* stream = body + kCompressedBodyPrefix;
  size_t length = size_t(h.length) - kCompressedBodyPrefix;
  if (stream[0] == StreamMethod::Zlib) {
    // Goes in as the room in out and comes back as the bytes written; data that needs more room
    // makes the call fail.
    uLongf n = payload;
    return uncompress(out->data(), &n, stream + 1, uLong(length - 1)) == Z_OK;
  }
  unsigned n = payload;
  return BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(out->data()), &n,
                                    const_cast<char*>(reinterpret_cast<const char*>(stream + 1)),
                                    unsigned(length - 1), 0, 0) == BZ_OK;
}

// Inflates length stored bytes (method byte first) from in into out.
bool InflateStream(HANDLE in, uint64_t length, HANDLE out, uint8_t* input, uint8_t* output) {
  DWORD got = 0;
  uint8_t method = 0;
  if (!ReadFile(in, &method, 1, &got, nullptr) || got != 1) return false;
  // length counts the method byte, so it must be at least 1. A length of 1 means an empty file
  // with no stream to decode.
  uint64_t remaining = length - 1;
  if (remaining == 0) return true;
  // Sets n to 0 and still returns true once the input is used up, so callers test both. 20,000
  // remaining bytes come as 8192, 8192 and 3616.
  auto refill = [&](uint32_t* n) {
    *n = uint32_t(remaining < kIn ? remaining : kIn);
    remaining -= *n;
    DWORD read = 0;
    return *n == 0 || (ReadFile(in, input, *n, &read, nullptr) && read == *n);
  };
  auto write = [&](size_t n) {
    DWORD done = 0;
    return n == 0 || (WriteFile(out, output, DWORD(n), &done, nullptr) && done == n);
  };
  if (method == StreamMethod::Zlib) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    int rc = Z_OK;
    while (rc == Z_OK) {
      // Input may outlast a round, because a full output buffer stops inflate early; reading again
      // before it is used up would overwrite it.
      if (z.avail_in == 0) {
        uint32_t n = 0;
        // Leaves rc at Z_OK, so a stream that ends too soon counts as a failure below.
        if (!refill(&n) || n == 0) break;
        z.next_in = input;
        z.avail_in = n;
      }
      z.next_out = output;
      z.avail_out = kOut;
      rc = inflate(&z, Z_NO_FLUSH);
      // The error code only serves to end the loop and to spoil a Z_STREAM_END from the same
      // round.
      if (!write(kOut - z.avail_out)) rc = Z_ERRNO;
    }
    inflateEnd(&z);
    return rc == Z_STREAM_END;
  }
  // Any method other than zlib is taken as bzip2; the loop follows the same rules as the one
  // above.
  bz_stream b{};
  if (BZ2_bzDecompressInit(&b, 0, 0) != BZ_OK) return false;
  int rc = BZ_OK;
  while (rc == BZ_OK) {
    if (b.avail_in == 0) {
      uint32_t n = 0;
      if (!refill(&n) || n == 0) break;
      b.next_in = reinterpret_cast<char*>(input);
      b.avail_in = n;
    }
    b.next_out = reinterpret_cast<char*>(output);
    b.avail_out = kOut;
    rc = BZ2_bzDecompress(&b);
    if (!write(kOut - b.avail_out)) rc = BZ_IO_ERROR;
  }
  BZ2_bzDecompressEnd(&b);
  return rc == BZ_STREAM_END;
}

int Inflate(const std::wstring& setup, const std::wstring& folder, bool rename) {
  double start = Seconds();
  HANDLE in = CreateFileW(setup.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) {
    std::printf("error=cannot-open\n");
    return 1;
  }
  // The chunks lie before the file data; a few MiB hold them.
  LARGE_INTEGER fileSize{};
  GetFileSizeEx(in, &fileSize);
  std::vector<uint8_t> head(size_t(fileSize.QuadPart < (32 << 20) ? fileSize.QuadPart : (32 << 20)));
  DWORD got = 0;
  ReadFile(in, head.data(), DWORD(head.size()), &got, nullptr);
  int64_t marker = FindMarkerInWindow(head.data() + kReservedOffset, head.size() - kReservedOffset);
  if (marker < 0) {
    std::printf("error=no-package\n");
    return 1;
  }
  ChunkWalk walk(head.data(), head.size(), size_t(marker) + kMarkerSize);
  ChunkHeader h;
  size_t at = 0;
  std::vector<uint8_t> table;
  uint64_t dataStart = 0;
  while (walk.Next(&h, &at)) {
    // Once a table is loaded, the empty() test skips later ones, so only the first language's
    // files are unpacked.
    if (h.id == uint16_t(ChunkId::FileTable) && table.empty() && !ChunkBody(head.data(), h, at, &table)) {
      std::printf("error=file-table\n");
      return 1;
    }
    // The head was read from offset 0, so this is also a position in the file. Zero stands for not
    // found.
    if (h.id == uint16_t(ChunkId::FileDataArea)) dataStart = at + kDataSizeFieldSize;
  }
  if (table.empty() || !dataStart) {
    std::printf("error=no-table\n");
    return 1;
  }

  std::vector<uint8_t> input(kIn), output(kOut);
  // The result is ignored, so an existing folder will do. Subfolders are not made here; a name
  // that holds one needs it to exist.
  CreateDirectoryW(folder.c_str(), nullptr);
  // The view reads table's own bytes, so table must stay unchanged during the loop.
  FileTable view{table.data(), table.size()};
  FileRecord r = view.First();
  uint64_t bytes = 0;
  uint32_t files = 0;
  for (uint32_t i = 0; i < view.Count(); ++i, r = FileTable::Next(r)) {
    if (r.KindBits() || (r.FileFlags() & (FileFlags::FolderRecord | FileFlags::SourceFile))) continue;
    std::wstring name;
    Utf16Text t = r.RelativeName();
    for (size_t k = 0; k < t.length; ++k) name += wchar_t(t.At(k));
    std::wstring path = folder + L"\\" + name;
    // The setup's temporary name: the extension replaced by ".$$A".
    std::wstring temporary = path;
    size_t dot = temporary.rfind(L'.');
    size_t slash = temporary.rfind(L'\\');
    // A dot before the last backslash belongs to a folder: "out.d\readme" becomes
    // "out.d\readme.$$A", while "out\a.txt" becomes "out\a.$$A".
    if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash)) temporary.erase(dot);
    temporary += L".$$A";
    std::wstring target = rename ? temporary : path;
    LARGE_INTEGER position;
    // Data offsets count from dataStart: 4096 and 500 give 4596. Reading goes through this one
    // handle, so the data must lie in setup.exe, not in volumes.
    position.QuadPart = int64_t(dataStart + r.DataOffset());
    SetFilePointerEx(in, position, nullptr, FILE_BEGIN);
    HANDLE out =
        CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE || !InflateStream(in, r.StoredSize(), out, input.data(), output.data())) {
      std::printf("error=inflate\n");
      return 1;
    }
    // Must come before the rename, since the file was opened without sharing. Renaming before the
    // next record also lets a.txt and a.dat use the same temporary name.
    CloseHandle(out);
    // The folder is fresh: the rename needs no deletion first.
    if (rename && !MoveFileW(target.c_str(), path.c_str())) {
      std::printf("error=rename\n");
      return 1;
    }
    // Adds the size the record states, not a count of the bytes written.
    bytes += r.Size();
    ++files;
  }
  CloseHandle(in);
  std::printf("seconds=%.3f files=%u bytes=%llu\n", Seconds() - start, files,
              static_cast<unsigned long long>(bytes));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "inflate") == 0)
    return Inflate(Wide(argv[2]), Wide(argv[3]), argc >= 5 && std::strcmp(argv[4], "--rename") == 0);
  std::fprintf(stderr, "usage: qfbench_install inflate SETUP.exe FOLDER [--rename]\n");
  return 2;
}
