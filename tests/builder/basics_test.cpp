// The builder's own parts below the package: SHA-256, UTF-8, the safe-name
// rule (held against the runtime's), globs, streams (large ones made of
// pieces), the delta encoder, the thread pool and the version-resource reader.
#include <bzlib.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <stdexcept>

#include "builder/collect.h"
#include "builder/compress.h"
#include "builder/delta_encode.h"
#include "builder/names.h"
#include "builder/pe_version.h"
#include "builder/sha256.h"
#include "builder/text.h"
#include "builder_fixture.h"
#include "format/bytes_write.h"
#include "format/delta_write.h"
#include "format/filetable.h"

namespace F = qf::format;
using namespace qf::builder;
using namespace qf::builder::testing;

// Checks the builder's building blocks against published vectors, hand-made edge cases and
// independent decoders. Inputs are generated, mostly with Noise from the fixture, so each run sees
// the same bytes; the tests that need files work in a ScratchDir of their own. Compression and
// delta tests go round trip, from content to encoded form and back. The version tests build a
// small program image in memory with PeWithVersion and then read it whole, cut short or with
// flipped bytes.
TEST(Basics, Sha256StandardVectors) {
  auto hex = [](const std::string& s) { return DigestHex(ComputeSha256(s.data(), s.size())); };
  EXPECT_EQ(hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // 500 pieces of 1001 bytes and 500 of 999 make exactly 1,000,000 bytes, the standard million-'a'
  // vector. Neither size is a multiple of the 64-byte block, so Update has to carry partial blocks
  // between calls.
  Sha256 h;
  std::string a(1001, 'a');
  for (int i = 0; i < 1000; ++i) h.Update(a.data(), i % 2 ? 999 : 1001);  // uneven pieces
  EXPECT_EQ(DigestHex(h.Final()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Basics, Utf8IsCheckedStrictly) {
  std::u16string w;
  // The literal is split before the "e" because a hex escape takes every hex digit that follows;
  // unsplit, \x9F would swallow the letter.
  EXPECT_TRUE(
      Utf8ToUtf16("Gr\xC3\xBC\xC3\x9F"
                  "e \xE2\x82\xAC \xF0\x9F\x98\x80",
                  w));
  EXPECT_EQ(w, u"Grüße € \U0001F600");
  EXPECT_EQ(Utf16ToUtf8(w),
            "Gr\xC3\xBC\xC3\x9F"
            "e \xE2\x82\xAC \xF0\x9F\x98\x80");
  // In order: a lead byte without its continuation, an overlong '/', an encoded surrogate
  // (U+D800), a value above U+10FFFF, a lone continuation byte, and a three-byte sequence cut
  // short after valid text.
  for (const char* bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80", "a\xE2\x82"})
    EXPECT_FALSE(Utf8ToUtf16(bad, w)) << bad;
}

// The builder refuses exactly the names the runtime refuses at load: the
// format's rule over the UTF-16 form, so lengths count UTF-16 units, not the
// bytes of the project file's UTF-8.
TEST(Basics, SafeNameRuleIsTheRuntimesOverUtf16) {
  auto repeat = [](const std::string& s, size_t n) {
    std::string r;
    for (size_t i = 0; i < n; ++i) r += s;
    return r;
  };
  const std::string e = "\xC3\xA9";  // one UTF-16 unit, two bytes
  // The cases pin two limits from both sides. A single name passes with 255 units and fails with
  // 256; a whole path passes with 2 + 200 + 1 + 53 = 256 units and fails with 257. Counted in
  // UTF-8 bytes, the passing path would be 509 long.
  struct Case {
    std::string name;
    bool safe;
  } cases[] = {
      {"caf" + e + "\\a.txt", true},
      {repeat(e, 255), true},
      {repeat(e, 256), false},
      {"d\\" + repeat(e, 200) + "\\" + repeat(e, 53), true},
      {"d\\" + repeat(e, 200) + "\\" + repeat(e, 54), false},
      {"nul.txt", false},
      {"a.txt.", false},
  };
  for (const Case& c : cases) EXPECT_EQ(UnsafeRelativeNameReason(c.name).empty(), c.safe) << c.name;
  // Only a fragment of each reason is compared, so the messages can be reworded around it.
  EXPECT_NE(UnsafeRelativeNameReason("a*b").find("not allow"), std::string::npos);
  EXPECT_NE(UnsafeRelativeNameReason("a\xC3").find("UTF-8"), std::string::npos);
}

TEST(Basics, GlobsMatchSortedWithinAndAcrossFolders) {
  ScratchDir dir("glob");
  for (const char* f :
       {"bin/b.dll", "bin/a.dll", "bin/a.exe", "bin/sub/c.dll", "bin/sub/deep/d.dll", "docs/x.txt", "y.txt"})
    WriteText(dir / f, f);
  using V = std::vector<std::string>;
  EXPECT_EQ(ExpandGlob(dir.path(), "bin/*.dll"), (V{"bin/a.dll", "bin/b.dll"}));
  EXPECT_EQ(ExpandGlob(dir.path(), "bin/**/*.dll"),
            (V{"bin/a.dll", "bin/b.dll", "bin/sub/c.dll", "bin/sub/deep/d.dll"}));
  // A backslash in the pattern separates folders like a slash, while the results come back with
  // slashes.
  EXPECT_EQ(ExpandGlob(dir.path(), "bin\\?.exe"), (V{"bin/a.exe"}));
  EXPECT_EQ(ExpandGlob(dir.path(), "*.txt"), (V{"y.txt"}));
  EXPECT_EQ(ExpandGlob(dir.path(), "**/*.txt"), (V{"docs/x.txt", "y.txt"}));
  // A folder that does not exist gives an empty list, not an exception.
  EXPECT_TRUE(ExpandGlob(dir.path(), "nothere/*").empty());
}

TEST(Basics, StreamsRoundTripAndDamageIsCaught) {
  // Noise that hardly compresses followed by one long run, so both extremes pass through each
  // method.
  ByteVector content = Noise(100000, 9);
  content.insert(content.end(), 50000, 'z');
  for (Compression m : {Compression::Zlib, Compression::Bzip2}) {
    ByteVector s = CompressStream(m, 9, content);
    EXPECT_EQ(s[0], uint8_t(m));
    EXPECT_EQ(DecodeStream(s.data(), s.size()), content);
    // The last ten bytes include the end of the stream, so a decoder that merely returned what it
    // had so far would fail here.
    ByteVector cut(s.begin(), s.end() - 10);
    EXPECT_THROW(DecodeStream(cut.data(), cut.size()), BuildError);
    // Bytes after the end of the stream are refused as well, not ignored.
    ByteVector longer = s;
    longer.push_back(0);
    EXPECT_THROW(DecodeStream(longer.data(), longer.size()), BuildError);
  }
  // The method byte alone is a valid stream: it decodes to empty content.
  ByteVector methodOnly{1};
  EXPECT_TRUE(DecodeStream(methodOnly.data(), 1).empty());
  ByteVector unknown{3, 1, 2};
  EXPECT_THROW(DecodeStream(unknown.data(), unknown.size()), BuildError);
  const uint8_t two[] = {1, 2};
  EXPECT_EQ(ContentChecksum(two, 2), 4u);
}

// Contents larger than a piece are compressed piece by piece and joined: zlib
// gives one stream that zlib's own one-call decoder reads, bzip2 the very
// bytes of one libbzip2 run, also where blocks end inside long runs.
TEST(Basics, LargeContentsJoinIntoOneStream) {
  ByteVector mixed;
  // Every third part is a run of one letter and the others are noise: 60000 times 'a', 97000 and
  // 104000 bytes of noise, 75000 times 'd', and so on. The growing sizes keep the changes from
  // falling at regular distances.
  for (int i = 0; mixed.size() < 3300000; ++i) {
    ByteVector part =
        i % 3 ? Noise(90000 + 7000 * i, i) : ByteVector(60000 + 5000 * i, uint8_t('a' + i % 26));
    mixed.insert(mixed.end(), part.begin(), part.end());
  }
  ByteVector runs;  // runs of every length from 1 to 300, so that blocks end in runs of all kinds
  // The byte value has to change with each run, or neighbours would merge into a longer one. len *
  // 7 cut to a byte does that, also at the wrap from 300 (value 52) back to 1 (value 7).
  for (size_t len = 1; runs.size() < 2500000; len = len % 300 + 1)
    runs.insert(runs.end(), len, uint8_t(len * 7));
  struct Case {
    const char* what;
    ByteVector content;
    int level;
  };
  std::vector<Case> cases = {{"mixed", mixed, 9},
                             {"runs", runs, 9},
                             {"runs at level 1", runs, 1},
                             {"zeros at level 1", ByteVector(6000000, 0), 1},
                             {"stored", mixed, 0}};
  for (const Case& c : cases) {
    for (Compression m : {Compression::Zlib, Compression::Bzip2}) {
      // Level 0 means stored data in zlib, but libbzip2 takes block sizes from 1 to 9 only.
      if (m == Compression::Bzip2 && c.level == 0) continue;
      SCOPED_TRACE(std::string(c.what) + (m == Compression::Zlib ? " zlib" : " bzip2"));
      ByteVector s = CompressStream(m, c.level, c.content);
      ASSERT_EQ(s[0], uint8_t(m));
      EXPECT_EQ(DecodeStream(s.data(), s.size()), c.content);
      if (m == Compression::Zlib) {
        ByteVector back(c.content.size());
        uLongf size = uLongf(back.size());
        // The method byte in front is the builder's own, so zlib starts at the second byte.
        // uncompress also checks the stream's Adler-32, so the checksum has to cover the joined
        // content and not just a piece.
        EXPECT_EQ(uncompress(back.data(), &size, s.data() + 1, uLong(s.size() - 1)), Z_OK);
        EXPECT_EQ(size, back.size());
        EXPECT_TRUE(back == c.content);
      } else {
        // libbzip2 asks for room of one percent more than the input plus 600 bytes; the extra byte
        // makes up for the division rounding down. For the 6,000,000 zeros that is 6,060,601
        // bytes.
        ByteVector whole(c.content.size() + c.content.size() / 100 + 601);
        unsigned size = unsigned(whole.size());
        ASSERT_EQ(BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(whole.data()), &size,
                                           reinterpret_cast<char*>(const_cast<uint8_t*>(c.content.data())),
                                           unsigned(c.content.size()), c.level, 0, 0),
                  BZ_OK);
        // size now holds the compressed length; the unused rest has to go before the vectors are
        // compared.
        whole.resize(size);
        EXPECT_TRUE(ByteVector(s.begin() + 1, s.end()) == whole) << "differs from one libbzip2 run";
      }
    }
  }
}

TEST(Basics, DeltaRebuildsTheTarget) {
  ByteVector base = Noise(200000, 10);
  struct Case {
    const char* what;
    ByteVector target;
  };
  ByteVector edited = base;
  // Three kinds of change in one target: 100 bytes altered in place, 3333 inserted and 10000
  // removed, which leaves 193,333 bytes. After the insertion, the removed range corresponds to
  // base offsets 146,667 to 156,667.
  for (size_t i = 5000; i < 5100; ++i) edited[i] ^= 1;
  edited.insert(edited.begin() + 100000, 3333, 'q');
  edited.erase(edited.begin() + 150000, edited.begin() + 160000);
  // The target starts with the second half of the base, so the copies have to jump backwards in
  // the base once.
  ByteVector moved(base.begin() + 100000, base.end());
  moved.insert(moved.end(), base.begin(), base.begin() + 100000);
  std::vector<Case> cases = {{"edited", edited},
                             {"halves swapped", moved},
                             {"unrelated", Noise(5000, 11)},
                             {"empty", {}},
                             {"tiny", {1, 2, 3}}};
  for (const Case& c : cases) {
    ByteVector d = EncodeDeltaData(base, c.target, Compression::Zlib, 9);
    size_t pos = 0;
    std::span<const uint8_t> all(d.data(), d.size());
    ByteVector streams[2];
    // The delta data is two blocks in a row. DecodeDeltaBlock moves pos past the block it reads,
    // and a compressed block holds a stream with its own method byte.
    for (auto& s : streams) {
      F::DeltaBlockModel m = F::DecodeDeltaBlock(all, &pos);
      s = m.compressed ? DecodeStream(m.data.data(), m.data.size()) : m.data;
    }
    // Both blocks together must use up the data, with nothing left over.
    EXPECT_EQ(pos, d.size()) << c.what;
    EXPECT_EQ(F::ApplyDeltaToBytes(base, streams[0], streams[1]), c.target) << c.what;
  }
  // Noise does not shrink by itself, so 193,333 bytes fit in under 5000 only if most of the target
  // is copied from the base.
  EXPECT_LT(EncodeDeltaData(base, edited, Compression::Zlib, 9).size(), 5000u);
}

TEST(Basics, ParallelForReportsTheLowestFailure) {
  // Jobs 7, 57, 107 and 157 throw, and with 8 threads any of them may fail first in time. The
  // rounds repeat the race; the answer must be job 7 each time.
  for (int round = 0; round < 20; ++round) {
    try {
      ParallelFor(
          200,
          [](size_t i) {
            if (i % 50 == 7) throw std::runtime_error("job " + std::to_string(i));
          },
          8);
      FAIL();
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "job 7");
    }
  }
}

namespace {

// A minimal PE32 image with one resource section holding a version resource.
// rawAt: the file offset of the resource section.
ByteVector PeWithVersion(size_t rawAt = 0x200) {
  ByteVector res;
  auto u16 = [&](uint16_t v) { F::PutU16(res, v); };
  auto u32 = [&](uint32_t v) { F::PutU32(res, v); };
  auto text = [&](const char16_t* s) {
    for (; *s; ++s) u16(*s);
    u16(0);
  };
  auto align = [&] {
    while (res.size() % 4) res.push_back(0);
  };
  // Type 16 -> name 1 -> language 0x409 -> data entry.
  u32(0);
  u32(0);
  u16(0);
  u16(0);
  u16(0);
  u16(1);
  u32(16);
  // The high bit marks an offset to another directory, counted from the start of the section. Each
  // directory here takes 16 bytes of header and one 8-byte entry, so they lie at 0, 0x18 and 0x30.
  u32(0x80000018);
  u32(0);
  u32(0);
  u16(0);
  u16(0);
  u16(0);
  u16(1);
  u32(1);
  u32(0x80000030);
  u32(0);
  u32(0);
  u16(0);
  u16(0);
  u16(0);
  u16(1);
  u32(0x409);
  // Without the high bit the offset leads to the data entry, whose 16 bytes end at 0x58, where the
  // version record starts.
  u32(0x48);
  // Unlike the offsets above, this is an address relative to the image base, so the section's
  // address 0x1000 is added.
  u32(0x1000 + 0x58);
  u32(160);
  u32(0);
  u32(0);
  while (res.size() < 0x58) res.push_back(0);
  size_t vi = res.size();
  // The record's length: 40 bytes of header and padded key, 52 of fixed information and 68 of
  // VarFileInfo make 160. Whoever changes a key or a value has to adjust the lengths by hand.
  u16(160);
  u16(52);
  u16(0);
  text(u"VS_VERSION_INFO");
  align();
  u32(0xFEEF04BD);
  u32(0x10000);
  u32(0x00010002);
  u32(0x00030004);
  u32(0x00050006);
  u32(0x00070008);
  for (int i = 0; i < 7; ++i) u32(0);
  align();
  u16(68);
  u16(0);
  u16(1);
  text(u"VarFileInfo");
  align();
  u16(36);
  u16(4);
  u16(0);
  text(u"Translation");
  align();
  // The language differs from the 0x409 of the resource directory on purpose of the check: the
  // test expects 0x0407, the value of this translation entry.
  u16(0x0407);
  u16(1200);
  EXPECT_EQ(res.size() - vi, 160u);

  ByteVector pe(0x200, 0);
  pe[0] = 'M';
  pe[1] = 'Z';
  pe[0x3C] = 0x40;
  size_t p = 0x40;
  auto at16 = [&](size_t o, uint16_t v) { pe[o] = uint8_t(v), pe[o + 1] = uint8_t(v >> 8); };
  auto at32 = [&](size_t o, uint32_t v) {
    for (int i = 0; i < 4; ++i) pe[o + i] = uint8_t(v >> (8 * i));
  };
  at32(p, 0x4550);
  at16(p + 4, 0x14C);
  at16(p + 6, 1);
  at16(p + 20, 224);
  // The optional header follows the 4-byte signature and the 20-byte file header. Its 224 bytes
  // are 96 fixed ones and 16 data directories of 8.
  size_t opt = p + 24;
  at16(opt, 0x10B);
  at32(opt + 92, 16);
  // The resource directory is entry 2 of the data directories, hence 2 * 8 = 16 bytes into them.
  at32(opt + 96 + 16, 0x1000);
  at32(opt + 96 + 20, uint32_t(res.size()));
  size_t sec = opt + 224;
  std::memcpy(&pe[sec], ".rsrc", 5);
  at32(sec + 8, uint32_t(res.size()));
  at32(sec + 12, 0x1000);
  at32(sec + 16, uint32_t(res.size()));
  at32(sec + 20, uint32_t(rawAt));
  // The gap between headers and section is filled with zeros. rawAt must not be below 0x200, or
  // the section would overlap the header block.
  pe.resize(rawAt + res.size());
  std::copy(res.begin(), res.end(), pe.begin() + long(rawAt));
  return pe;
}

}  // namespace

TEST(Basics, VersionResourceIsReadAndDamageIsHarmless) {
  ByteVector pe = PeWithVersion();
  auto v = ReadPeVersion(pe);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->fileVersionHigh, 0x00010002u);
  EXPECT_EQ(v->fileVersionLow, 0x00030004u);
  EXPECT_EQ(v->productVersionHigh, 0x00050006u);
  EXPECT_EQ(v->languageId, 0x0407u);
  EXPECT_FALSE(ReadPeVersion(Bytes("not a program")));
  // Cut or damaged images never read outside the file (the sanitizers watch).
  for (size_t n = 0; n < pe.size(); n += 7) (void)ReadPeVersion(ByteVector(pe.begin(), pe.begin() + long(n)));
  for (size_t i = 0; i < pe.size(); i += 3) {
    ByteVector d = pe;
    d[i] ^= 0xA5;
    (void)ReadPeVersion(d);
  }
}

// A program on disk is read in pages, not whole: the same answers as from
// memory, with the resource section far into the file and its version
// record across a page boundary, cut images included.
TEST(Basics, VersionResourceOfAFileOnDiskIsReadInPages) {
  ScratchDir dir("peversion");
  EXPECT_FALSE(ReadPeVersionOfFile(dir / "missing.exe"));
  // With the second offset the version record, 0x58 into the section, starts 4 bytes before the 3
  // MiB mark and so straddles it.
  for (size_t rawAt : {size_t(0x200), size_t(3 << 20) - 0x5C}) {
    SCOPED_TRACE(rawAt);
    const ByteVector pe = PeWithVersion(rawAt);
    // The cuts: nothing missing, the last byte gone, an end inside the fixed information, the
    // directories without the record, and the headers without the section.
    for (size_t cut : {pe.size(), pe.size() - 1, pe.size() - 100, rawAt + 0x58, size_t(0x180)}) {
      SCOPED_TRACE(cut);
      const ByteVector image(pe.begin(), pe.begin() + long(cut));
      WriteFile(dir / "p.exe", image);
      auto fromMemory = ReadPeVersion(image), fromFile = ReadPeVersionOfFile(dir / "p.exe");
      // Both readers must agree on whether there is a version at all before the fields are
      // compared.
      ASSERT_EQ(bool(fromFile), bool(fromMemory));
      if (fromFile) {
        EXPECT_EQ(fromFile->fileVersionHigh, fromMemory->fileVersionHigh);
        EXPECT_EQ(fromFile->fileVersionLow, fromMemory->fileVersionLow);
        EXPECT_EQ(fromFile->productVersionHigh, fromMemory->productVersionHigh);
        EXPECT_EQ(fromFile->productVersionLow, fromMemory->productVersionLow);
        EXPECT_EQ(fromFile->languageId, fromMemory->languageId);
      }
    }
    // Without this, two readers that both found nothing would pass every comparison above.
    EXPECT_TRUE(ReadPeVersion(pe)) << "the whole image has its version";
  }
}
