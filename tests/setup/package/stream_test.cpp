// Compressed streams under Wine: every result and detail code of both
// decompressors into a file and into memory, content that crosses many input
// and output blocks, the running checksum, a target that cannot be written,
// the progress service of plain reads, and file data read across the end of
// the package file into its continuation volumes.
#include "package/stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/fileutil.h"
#include "format/stream_write.h"
#include "package/volumes.h"
#include "setup/package/compress_fixture.h"
#include "setup/package/wine_package_fixture.h"

using namespace qf::format;
using namespace pkgtest;

namespace {

// A handle closed at the end of its scope.
struct File {
  HANDLE h;
  explicit File(HANDLE handle) : h(handle) {}
  ~File() { Close(); }
  // A handle has one owner; a copy would close it a second time.
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  void Close() {
    CloseFile(h);
    // The destructor calls Close again. Without this reset it would pass on a number that Windows
    // may since have given to another file.
    h = INVALID_HANDLE_VALUE;
  }
};

// Feeds the decompressors through real files in the test folder. Source and Target reuse their
// default names, so the tests let the File objects go out of scope before they make the same name
// again.
class Stream : public PackageTest {
 protected:
  // Writes bytes to a file and opens it for reading.
  HANDLE Source(const Bytes& bytes, const wchar_t* name = L"stream.bin") {
    std::wstring path = folder_ / name;
    EXPECT_TRUE(WriteBytes(path, bytes));
    HANDLE h = OpenFile(path.c_str(), GENERIC_READ);
    EXPECT_NE(INVALID_HANDLE_VALUE, h);
    return h;
  }
  HANDLE Target(const wchar_t* name = L"out.bin") {
    HANDLE h = CreateFileForWrite((folder_ / name).c_str());
    EXPECT_NE(INVALID_HANDLE_VALUE, h);
    return h;
  }
  Bytes ReadBack(const wchar_t* name = L"out.bin") {
    File f(OpenFile((folder_ / name).c_str(), GENERIC_READ));
    Bytes b(size_t(GetFileLength(f.h)));
    if (!b.empty()) ReadFileExact(f.h, b.data(), DWORD(b.size()));
    return b;
  }
};

// Takes the bytes by value, so the caller's stream stays whole for the next case. keep must not
// exceed the size, or resize would add zeros.
Bytes Cut(Bytes b, size_t keep) {
  b.resize(keep);
  return b;
}

// One stream and what both decompressors must answer. The length is separate from the stream so
// that a case can announce more or less than the file holds.
struct ResultCase {
  const char* name;
  Bytes stream;
  int64_t length;  // -1: the stream's size
  int result;
  uint32_t detailPlaceToFile;  // expected bits 8..15 of the detail code; 0: not checked
  uint32_t detailPlaceToMemory;
};

TEST_F(Stream, ResultsAndDetailCodes) {
  Bytes content = MixedContent(100000);
  Bytes zlib = ZlibStream(content);
  Bytes bzip2 = Bzip2Stream(content);
  Bytes damagedZlib = zlib;
  // Changes the 60 bytes from 200 to 259, so the method byte at the start stays right and the
  // damage is met inside the compressed data.
  for (size_t i = 200; i < 260; ++i) damagedZlib[i] ^= 0xA5;
  Bytes damagedBzip2 = bzip2;
  for (size_t i = 100; i < 160; ++i) damagedBzip2[i] ^= 0xA5;
  // A one-byte stream succeeds whatever its method byte, even 7. A cut stream is announced with
  // its cut size, so the input ends where promised and the result is DataError; LongerThanTheFile
  // promises 100 bytes the file lacks and gives ReadFailed.
  const ResultCase cases[] = {
      {"LengthOne", Bytes{1}, -1, StreamResult::Ok, 0, 0},
      {"LengthOneUnknownMethod", Bytes{7}, -1, StreamResult::Ok, 0, 0},
      {"LengthZero", zlib, 0, StreamResult::DataError, 0, 0},
      {"Method0", Bytes{0, 1, 2, 3}, -1, StreamResult::DataError, 0, 0},
      {"Method3", Bytes{3, 1, 2, 3}, -1, StreamResult::DataError, 0, 0},
      {"Zlib", zlib, -1, StreamResult::Ok, 0, 0},
      {"Bzip2", bzip2, -1, StreamResult::Ok, 0, 0},
      {"ZlibCut", Cut(zlib, zlib.size() / 2), -1, StreamResult::DataError,
       StreamDetailPlace::ZlibInflateToFile, StreamDetailPlace::ZlibInflateToMemory},
      {"ZlibCutBeforeTrailer", Cut(zlib, zlib.size() - 2), -1, StreamResult::DataError,
       StreamDetailPlace::ZlibInflateToFile, StreamDetailPlace::ZlibInflateToMemory},
      {"ZlibDamaged", damagedZlib, -1, StreamResult::DataError, StreamDetailPlace::ZlibInflateToFile,
       StreamDetailPlace::ZlibInflateToMemory},
      {"Bzip2Cut", Cut(bzip2, bzip2.size() / 2), -1, StreamResult::DataError, 0, 0},
      {"Bzip2CutBeforeEnd", Cut(bzip2, bzip2.size() - 3), -1, StreamResult::DataError, 0, 0},
      {"Bzip2Damaged", damagedBzip2, -1, StreamResult::DataError, StreamDetailPlace::Bzip2DecompressToFile,
       StreamDetailPlace::Bzip2DecompressToMemory},
      {"LongerThanTheFile", zlib, int64_t(zlib.size() + 100), StreamResult::ReadFailed, 0, 0},
  };
  for (const ResultCase& c : cases) {
    uint64_t length = c.length < 0 ? c.stream.size() : uint64_t(c.length);
    // One-byte streams give Ok without any content, so only longer ones are compared with it.
    bool full = c.result == StreamResult::Ok && c.stream.size() > 1;

    // A call that did not set the code would leave 0x77 in bits 8..15 and so fail the check of the
    // place.
    runControl.detailCode = 0x7777;
    uint64_t written = 99;
    uint32_t checksum = 99;
    {
      // The scope closes the target before ReadBack opens the file again.
      File source(Source(c.stream));
      File target(Target());
      EXPECT_EQ(c.result, DecompressToFile(target.h, &source.h, length, &written, &checksum))
          << c.name << " into a file";
    }
    if (c.detailPlaceToFile) {
      EXPECT_EQ(c.detailPlaceToFile, (runControl.detailCode >> 8) & 0xFF) << c.name;
    }
    if (full) {
      EXPECT_EQ(content.size(), written) << c.name;
      EXPECT_EQ(ContentChecksum(content), checksum) << c.name;
      EXPECT_EQ(content, ReadBack()) << c.name;
    } else if (c.stream.size() <= 4) {
      // Reached by the streams of one and of four bytes: both outputs must be set to 0 over the 99
      // given, also when the result is DataError.
      EXPECT_EQ(0u, written) << c.name;
      EXPECT_EQ(0u, checksum) << c.name;
      EXPECT_TRUE(ReadBack().empty()) << c.name << ": nothing written";
    }

    runControl.detailCode = 0x7777;
    File source(Source(c.stream));
    Bytes memory(content.size());
    EXPECT_EQ(c.result, DecompressToMemory(memory.data(), &source.h, uint32_t(memory.size()), length))
        << c.name << " into memory";
    if (c.detailPlaceToMemory) {
      EXPECT_EQ(c.detailPlaceToMemory, (runControl.detailCode >> 8) & 0xFF) << c.name;
    }
    if (full) {
      EXPECT_EQ(content, memory) << c.name;
    }
  }
}

TEST_F(Stream, DetailCodeClearedOnlyByZlibIntoAFile) {
  Bytes content = MixedContent(5000);
  struct Case {
    Bytes stream;
    bool toFile;
    bool cleared;
  };
  const Case cases[] = {
      {ZlibStream(content), true, true},
      {ZlibStream(content), false, false},
      {Bzip2Stream(content), true, false},
      {Bzip2Stream(content), false, false},
  };
  for (const Case& c : cases) {
    // The four runs succeed, so what is left afterwards is either this value or 0; it tells
    // whether the path taken resets the code.
    runControl.detailCode = 0x31FB;
    File source(Source(c.stream));
    File target(Target());
    Bytes memory(content.size());
    int r = c.toFile ? DecompressToFile(target.h, &source.h, c.stream.size(), nullptr, nullptr)
                     : DecompressToMemory(memory.data(), &source.h, uint32_t(memory.size()), c.stream.size());
    EXPECT_EQ(StreamResult::Ok, r);
    EXPECT_EQ(c.cleared ? 0u : 0x31FBu, runControl.detailCode);
  }
}

TEST_F(Stream, OutputThatDoesNotFitIntoMemory) {
  Bytes content = MixedContent(70000, 7);
  for (const Bytes& stream : {ZlibStream(content), Bzip2Stream(content)}) {
    bool zlib = stream[0] == StreamMethod::Zlib;
    Bytes exact(content.size());
    {
      File source(Source(stream));
      EXPECT_EQ(StreamResult::Ok,
                DecompressToMemory(exact.data(), &source.h, uint32_t(exact.size()), stream.size()))
          << (zlib ? "zlib" : "bzip2") << ": an exact fit";
    }
    EXPECT_EQ(content, exact);

    runControl.detailCode = 0;
    // 69999 bytes of room for 70000: the call must report this and not return a shortened content
    // as Ok.
    Bytes small(content.size() - 1);
    File source(Source(stream));
    EXPECT_EQ(StreamResult::DataError,
              DecompressToMemory(small.data(), &source.h, uint32_t(small.size()), stream.size()))
        << (zlib ? "zlib" : "bzip2") << ": one byte too small";
    if (zlib) {
      // zlib gives Z_BUF_ERROR when it can make no progress, here because the output room is used
      // up.
      EXPECT_EQ(MakeStreamDetail(StreamDetailPlace::ZlibInflateToMemory, Z_BUF_ERROR), runControl.detailCode);
    }
  }
}

TEST_F(Stream, ChecksumOfOneTwoIsFour) {
  for (const Bytes& stream : {ZlibStream(Bytes{1, 2}), Bzip2Stream(Bytes{1, 2})}) {
    File source(Source(stream));
    File target(Target());
    uint64_t written = 0;
    uint32_t checksum = 0;
    EXPECT_EQ(StreamResult::Ok, DecompressToFile(target.h, &source.h, stream.size(), &written, &checksum));
    EXPECT_EQ(2u, written);
    // A plain sum of the bytes 1 and 2 would be 3, so 4 shows that the checksum does more than add
    // them.
    EXPECT_EQ(4u, checksum);
  }
}

TEST_F(Stream, TargetThatCannotBeWritten) {
  Bytes content = MixedContent(40000);
  for (const Bytes& stream : {ZlibStream(content), Bzip2Stream(content)}) {
    WriteBytes(folder_ / L"readonly.bin", Bytes{});
    // A handle opened for reading is valid but refuses writes, so the failure comes from writing
    // and not from opening.
    File target(OpenFile((folder_ / L"readonly.bin").c_str(), GENERIC_READ));
    File source(Source(stream));
    EXPECT_EQ(StreamResult::WriteFailed,
              DecompressToFile(target.h, &source.h, stream.size(), nullptr, nullptr));
  }
}

// ---- File data across volumes ------------------------------------------------------

class Volumes : public Stream {
 protected:
  // The package file holds data[0, split1), volume 1 data[split1, split2),
  // volume 2 the rest.
  void Build(const Bytes& data, size_t split1, size_t split2) {
    SetupFile f;
    // The package file announces only its own split1 bytes; reads beyond them have to go on in the
    // volumes written below.
    f.Basic().Data(Bytes(data.begin(), data.begin() + split1));
    ASSERT_TRUE(Load(f));
    Bytes v1;
    PutU64(v1, split2 - split1);
    v1.insert(v1.end(), data.begin() + split1, data.begin() + split2);
    Bytes v2;
    PutU64(v2, data.size() - split2);
    v2.insert(v2.end(), data.begin() + split2, data.end());
    WriteBytes(folder_ / L"setup.D01", v1);
    WriteBytes(folder_ / L"setup.D02", v2);
  }
};

TEST_F(Volumes, ReadsGoOnInTheNextVolume) {
  Bytes data = MixedContent(30000, 3);
  // Gives parts of 1000, 20000 and 9000 bytes. After the first read of 900, the read of 25000
  // takes 100 + 20000 + 4900 and so crosses two ends in one call.
  Build(data, 1000, 21000);
  ASSERT_TRUE(OpenDataArea());
  // ReadSourceBytes gets the address of this variable because it puts the next volume's handle
  // there when one ends.
  HANDLE source = dataAreaFile;
  Bytes got(30000);
  ASSERT_EQ(0, ReadSourceBytes(&source, got.data(), 900));
  // The last 100 bytes of the package file, then the bytes after the size
  // field of volume 1, then into volume 2.
  ASSERT_EQ(0, ReadSourceBytes(&source, got.data() + 900, 25000));
  EXPECT_EQ(2u, setupPackage.volumeIndex);
  EXPECT_EQ(dataAreaFile, source) << "the source follows the volume";
  // volumeBase is where the volume's first byte lies in the whole data: 1000 + 20000.
  EXPECT_EQ(21000u, setupPackage.volumeBase);
  EXPECT_EQ(9000u, setupPackage.volumeSize);
  EXPECT_EQ(9000u - 4900u, setupPackage.volumeRemaining);
  // Volume 2 has 4100 bytes left, so this read stops exactly at its end, 25900 + 4100 = 30000, and
  // must succeed although no volume follows.
  ASSERT_EQ(0, ReadSourceBytes(&source, got.data() + 25900, 4100));
  EXPECT_EQ(data, got);
  EXPECT_EQ(std::wstring(folder_ / L"setup.D02"), std::wstring(workBuffers.PackageFilePath));

  EXPECT_EQ(1, ReadSourceBytes(&source, got.data(), 1)) << "no volume 3";
  EXPECT_EQ(nullptr, dataAreaFile);

  // The data area opens again at the start of the package file's data.
  ASSERT_TRUE(OpenDataArea());
  source = dataAreaFile;
  // 1500 bytes are 1000 from the package file and 500 from volume 1, so volumeIndex ends at 1 and
  // not at the 2 reached before.
  Bytes again(1500);
  ASSERT_EQ(0, ReadSourceBytes(&source, again.data(), 1500));
  EXPECT_EQ(Bytes(data.begin(), data.begin() + 1500), again);
  EXPECT_EQ(1u, setupPackage.volumeIndex);
}

TEST_F(Volumes, StreamAcrossTheBoundaryAndAMissingVolume) {
  Bytes content = MixedContent(120000, 5);
  Bytes stream = ZlibStream(content);
  // Splits the compressed stream, not the content, so the decompressor meets both boundaries in
  // the middle of its input.
  Build(stream, stream.size() / 3, stream.size() * 2 / 3);
  ASSERT_TRUE(OpenDataArea());
  HANDLE source = dataAreaFile;
  uint64_t written = 0;
  uint32_t checksum = 0;
  {
    File target(Target());
    EXPECT_EQ(StreamResult::Ok, DecompressToFile(target.h, &source, stream.size(), &written, &checksum));
  }
  EXPECT_EQ(content.size(), written);
  EXPECT_EQ(ContentChecksum(content), checksum);

  CloseDataArea();  // it holds volume 2 open
  ASSERT_TRUE(DeleteFileW((folder_ / L"setup.D02").c_str()));
  ASSERT_TRUE(OpenDataArea());
  source = dataAreaFile;
  File target(Target(L"out2.bin"));
  // Two thirds of the stream can be read before the gap. The result is ReadFailed, not the
  // DataError of a cut stream, because the announced length goes on past what is there.
  EXPECT_EQ(StreamResult::ReadFailed, DecompressToFile(target.h, &source, stream.size(), nullptr, nullptr))
      << "volume 2 is missing";
}

}  // namespace
