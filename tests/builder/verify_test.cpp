// qfpack verify: a sound setup with volumes and external data passes; each
// kind of damage is found and named.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "builder/build.h"
#include "builder/inspect.h"
#include "builder/text.h"
#include "builder_fixture.h"
#include "format/filetable_write.h"

namespace fs = std::filesystem;
namespace F = qf::format;
using namespace qf::builder;
using namespace qf::builder::testing;

namespace {

// Builds real setups in a scratch folder and runs VerifySetup over them, first untouched, then
// with one kind of damage at a time. BuildInto writes the files, reads them back and decodes a
// file table, so that the damage cases can work out their offsets from the setup itself. A case
// changes the files only after that reading; its expected phrases are then looked up in the joined
// report. The first test also compares the built files byte for byte with those written from
// memory.
struct Built {
  BuildResult result;
  SetupFile info;
  F::FileTableModel table;  // of the first language
};

Built BuildInto(const ScratchDir& dir) {
  BuildOptions o = TestOptions();
  o.output = dir / "out/setup.exe";
  // Size the volumes from a first build, so that each volume holds record data.
  InMemorySetup probe = BuildSetupInMemory(RichProject(), o);
  uint64_t total = probe.stats.dataSize;
  // A data size of 900 gives breaks at 300 and 600: one part stays in setup.exe and two go to
  // volumes.
  o.volumeBreaks = {total / 3, 2 * total / 3};
  Built b;
  b.result = BuildSetup(RichProject(), o);
  b.info = ReadSetupFile(b.result.setupPath);
  for (const auto& c : b.info.chunks)
    if (c.id == uint16_t(F::ChunkId::FileTable)) {
      // Stops at the first match, as later tables belong to other languages. With no match the
      // table stays empty and recordAt throws.
      b.table = F::DecodeFileTable(std::span<const uint8_t>(c.payload.data(), c.payload.size()));
      break;
    }
  return b;
}

// The XOR changes one bit, so the byte is sure to differ while the file keeps its length: 0x41
// becomes 0x01. A failed ASSERT_LT leaves only this function; the caller goes on.
void FlipByte(const std::string& path, uint64_t at) {
  ByteVector b = ReadFile(path);
  ASSERT_LT(at, b.size());
  b[at] ^= 0x40;
  WriteFile(path, b);
}

std::string Joined(const VerifyReport& r) {
  std::string s;
  for (const auto& d : r.damaged) s += d + "\n";
  return s;
}

}  // namespace

TEST(Verify, SoundSetupWithVolumesAndExternalDataPasses) {
  ScratchDir dir("verify-ok");
  Built b = BuildInto(dir);
  ASSERT_EQ(b.result.volumePaths.size(), 2u);
  ASSERT_EQ(b.result.externalPaths.size(), 1u);
  VerifyReport r = VerifySetup(b.result.setupPath);
  EXPECT_TRUE(r.ok()) << Joined(r);
  EXPECT_EQ(r.volumes, 2u);
  EXPECT_EQ(r.externalFiles, 1u);
  EXPECT_GE(r.records, 14u);

  // The files written while streaming are the ones of the setup in memory.
  BuildOptions o = TestOptions();
  InMemorySetup probe = BuildSetupInMemory(RichProject(), o);
  // Must be the same thirds as in BuildInto, or the files compared below would be split elsewhere.
  o.volumeBreaks = {probe.stats.dataSize / 3, 2 * probe.stats.dataSize / 3};
  BuildResult m = WriteSetupFiles(BuildSetupInMemory(RichProject(), o), dir / "memory/setup.exe");
  EXPECT_TRUE(ReadFile(m.setupPath) == ReadFile(b.result.setupPath));
  ASSERT_EQ(m.volumePaths.size(), 2u);
  for (size_t i = 0; i < 2; ++i) EXPECT_TRUE(ReadFile(m.volumePaths[i]) == ReadFile(b.result.volumePaths[i]));
  EXPECT_TRUE(ReadFile(m.externalPaths.at(0)) == ReadFile(b.result.externalPaths.at(0)));
  // The probe was built without breaks, so it lacks the two fields of 8 bytes each.
  EXPECT_EQ(b.result.stats.bytesOut, probe.stats.bytesOut + 16) << "two volume size fields more";
}

TEST(Verify, EachDamageIsFoundAndNamed) {
  struct Case {
    const char* what;
    std::function<void(const Built&)> damage;
    std::vector<std::string> expected;  // each must appear in the report
  };
  // The reference points into b.table and is good only as long as b lives.
  auto recordAt = [](const Built& b, const char16_t* name) -> const F::FileRecordModel& {
    for (const auto& r : b.table.records)
      if (r.relativeName == name) return r;
    throw std::runtime_error("no record");
  };
  // Holds only for data inside setup.exe, not in a volume. With the data area at 5000, logical
  // offset 100 is file offset 5000 + 8 + 100 = 5108.
  auto dataFileOffset = [](const Built& b, uint64_t logical) {
    return b.info.dataAreaPosition + 8 + logical;
  };
  std::vector<Case> cases = {
      {"a flipped byte in a file's data",
       [&](const Built& b) {
         const auto& r = recordAt(b, u"bin\\fernpad.exe");
         ASSERT_LT(r.dataOffset + 100, b.info.dataSize) << "the program's data lies in setup.exe";
         FlipByte(b.result.setupPath, dataFileOffset(b, r.dataOffset + 100));
       },
       {"'bin\\fernpad.exe' (language 0, record 1): "}},
      {"a truncated setup.exe",
       [&](const Built& b) { fs::resize_file(b.result.setupPath, fs::file_size(b.result.setupPath) - 1000); },
       {"is cut short: its data area announces"}},
      {"a missing volume",
       [&](const Built& b) { fs::remove(b.result.volumePaths[1]); },
       {"setup.D02' is missing", "runs past the end of the file data that could be read"}},
      {"a damaged external data file",
       [&](const Built& b) { FlipByte(b.result.externalPaths[0], 10); },
       {"'media\\intro.bin' (language 0, record 6): external data file",
        "does not match its SHA-256 digest"}},
      {"a missing external data file",
       [&](const Built& b) { fs::remove(b.result.externalPaths[0]); },
       {"'media\\intro.bin' (language 0, record 6): external data file", "is missing"}},
      {"a damaged chunk body",
       [&](const Built& b) {
         for (const auto& c : b.info.chunks)
           if (c.id == uint16_t(F::ChunkId::FileTable)) {
             // Skips the 12 header bytes and hits the middle of the body, leaving id and length
             // readable: a body of 400 bytes is changed at its byte 200.
             FlipByte(b.result.setupPath, c.headerOffset + 12 + c.length / 2);
             return;
           }
       },
       {"FileTable (0x143A) at offset "}},
  };
  // Damage is lasting, so a case gets a fresh folder and build of its own.
  for (const Case& c : cases) {
    ScratchDir dir("verify-damage");
    Built b = BuildInto(dir);
    c.damage(b);
    VerifyReport r = VerifySetup(b.result.setupPath);
    EXPECT_FALSE(r.ok()) << c.what;
    std::string report = Joined(r);
    // Looks for substrings, so further lines in the report do no harm.
    for (const auto& e : c.expected)
      EXPECT_NE(report.find(e), std::string::npos) << c.what << ": wanted '" << e << "' in\n" << report;
  }
}
