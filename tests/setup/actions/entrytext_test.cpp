// The pure half of the entry lists: ":hex:" data, DWORD numbers, present
// registry values, the line-break test, name comparison and the pattern
// search through the sliding window, compared with a plain search over the
// whole file.
#include "actions/entrytext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Hex(const std::u16string& text) {
  Bytes out(text.size() + 1, 0xEE);
  out.resize(ParseHexData(text.c_str(), out.data()));
  return out;
}

TEST(EntryText, HexData) {
  struct Case {
    std::u16string text;
    Bytes bytes;
  } cases[] = {
      {u"01,02,ff", {0x01, 0x02, 0xFF}},
      {u"1 2 3", {0x01, 0x02, 0x03}},
      {u"", {}},
      {u"zz", {0x00}},         // a non-digit first counts as 0, a second one is passed over
      {u"fg", {0x0F}},         // the byte keeps its first digit
      {u"1,2", {0x01, 0x02}},  // a comma ends a byte after one digit
      {u"AbC", {0xAB, 0x0C}},
      {u"123", {0x12, 0x03}},
      {u"a,, ,b", {0x0A, 0x0B}},
      {u"7f,", {0x7F}},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(c.text), c.bytes) << std::string(c.text.begin(), c.text.end());

  EXPECT_TRUE(HasHexPrefix(u":HeX:01"));
  EXPECT_TRUE(HasHexPrefix(u":hex:"));
  EXPECT_FALSE(HasHexPrefix(u":hex"));
  EXPECT_FALSE(HasHexPrefix(u"hex:01"));
  EXPECT_FALSE(HasHexPrefix(u""));
}

TEST(EntryText, DwordNumbers) {
  struct Case {
    const char* text;
    uint32_t value;
  } cases[] = {
      {"-1", 0xFFFFFFFFu},
      {"12abc", 12},
      {"abc", 0},
      {"", 0},
      {"  \t+7", 7},
      {"4294967295", 0xFFFFFFFFu},
      {"-2147483648", 0x80000000u},
      {"- 5", 0},
      // Only the first 19 characters count: the 5 is the twentieth.
      {"                   5", 0},
      {"000000000000000001234", 12},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDwordText(c.text), c.value) << c.text;
}

TEST(EntryText, PresentRegistryValues) {
  constexpr uint32_t kText = 1, kBinary = 3, kDword = 4;  // REG_SZ, REG_BINARY, REG_DWORD
  const uint8_t empty[] = {0, 0};
  const uint8_t a[] = {'A', 0, 0, 0};
  const uint8_t cjk[] = {0x00, 0x4E, 0, 0};  // U+4E00 and the terminator
  const uint8_t zeroDword[] = {0, 0, 0, 0};
  const uint8_t highDword[] = {0, 0, 0, 1};
  const uint8_t binaryZero[] = {0, 5};
  struct Case {
    uint32_t type;
    const uint8_t* data;
    size_t size;
    bool dwordEntry;
    bool present;
  } cases[] = {
      {kText, empty, 2, false, false},
      {kText, a, 4, false, true},
      {kText, cjk, 4, false, true},
      {kText, nullptr, 0, false, false},
      {kBinary, binaryZero, 2, false, false},  // its first byte
      {kDword, zeroDword, 4, true, false},     // a DWORD entry: the number
      {kDword, highDword, 4, true, true},
      {kText, a, 4, true, true},            // a DWORD entry over a text: its bytes as a number
      {kDword, highDword, 2, true, false},  // short data is padded with zeros
  };
  for (const Case& c : cases)
    EXPECT_EQ(RegistryValuePresent(c.type, c.data, c.size, c.dwordEntry), c.present)
        << c.type << " " << c.size << " " << c.dwordEntry;
}

TEST(EntryText, LineBreakBeforeAppend) {
  auto needs = [](const std::string& file, bool utf16) {
    size_t tail = std::min(file.size(), LineBreakBytes(utf16));
    return NeedsLineBreak(reinterpret_cast<const uint8_t*>(file.data()) + file.size() - tail, tail,
                          file.size(), utf16);
  };
  EXPECT_FALSE(needs("", false));
  EXPECT_FALSE(needs("x", false));
  EXPECT_TRUE(needs("xy", false));
  EXPECT_TRUE(needs("x\n", false));
  EXPECT_FALSE(needs("x\r\n", false));
  EXPECT_FALSE(needs("x\n\r", false));
  using namespace std::string_literals;
  EXPECT_FALSE(needs("x\0"s, true));
  EXPECT_FALSE(needs("\xFF\xFE"s, true));  // a byte-order mark alone
  EXPECT_TRUE(needs("\xFF\xFEx\0"s, true));
  EXPECT_FALSE(needs("x\0\r\0\n\0"s, true));
  EXPECT_FALSE(needs("x\0\n\0\r\0"s, true));
  EXPECT_TRUE(needs("x\0\r\n"s, true));  // the ANSI pair is no UTF-16 line break
}

TEST(EntryText, NamesWithoutRegardToCase) {
  auto equal = [](const std::u16string& a, const std::u16string& b) {
    return EqualNamesIgnoringCase(
        qf::format::Utf16Text{reinterpret_cast<const uint8_t*>(a.data()), a.size()},
        qf::format::Utf16Text{reinterpret_cast<const uint8_t*>(b.data()), b.size()});
  };
  EXPECT_TRUE(equal(u"Docs\\ReadMe.TXT", u"docs\\readme.txt"));
  EXPECT_TRUE(equal(u"\u00C4rger\u00FF", u"\u00E4RGER\u0178"));
  EXPECT_TRUE(equal(u"\u0141\u00F3d\u017A", u"\u0142\u00D3D\u0179"));
  EXPECT_TRUE(equal(u"\u03A9\u03BC\u03AD\u03B3\u03B1\u03C2", u"\u03C9\u039C\u0388\u0393\u0391\u03A3"));
  EXPECT_TRUE(
      equal(u"\u041F\u0440\u0438\u0432\u0435\u0442\u0451", u"\u043F\u0420\u0418\u0412\u0415\u0422\u0401"));
  EXPECT_FALSE(equal(u"a.txt", u"b.txt"));
  EXPECT_FALSE(equal(u"a.txt", u"a.txt2"));
  EXPECT_FALSE(equal(u"@", u"`"));  // neighbours of the letters are no letters
}

// ---- Pattern search -------------------------------------------------------------------

struct MemoryFile {
  const Bytes* bytes;
  size_t position = 0;
  size_t chunk;  // the most one read gives, so that reads come back short
  size_t limit;  // where the file seems to end for the reader (a read error)
};

size_t ReadMemory(void* context, uint8_t* buffer, size_t count) {
  auto* f = static_cast<MemoryFile*>(context);
  size_t end = std::min(f->bytes->size(), f->limit);
  size_t n = std::min({count, f->chunk, end - std::min(end, f->position)});
  std::copy_n(f->bytes->data() + f->position, n, buffer);
  f->position += n;
  return n;
}

// The offset the search answers, or -1.
int64_t Search(const Bytes& file, const Bytes& pattern, size_t chunk = 1 << 20, size_t limit = SIZE_MAX) {
  MemoryFile f{&file, 0, chunk, limit};
  Bytes window(kPatternWindowBytes);
  uint64_t offset = 0;
  if (!FindPatternInStream(&ReadMemory, &f, file.size(), pattern.data(), pattern.size(), window.data(),
                           &offset))
    return -1;
  return int64_t(offset);
}

int64_t PlainSearch(const Bytes& file, const Bytes& pattern) {
  auto it = std::search(file.begin(), file.end(), pattern.begin(), pattern.end());
  return it == file.end() ? -1 : int64_t(it - file.begin());
}

Bytes Filler(size_t size) {
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) b[i] = uint8_t('a' + i % 26);
  return b;
}

Bytes PatternOf(size_t length) {
  Bytes p(length);
  for (size_t i = 0; i < length; ++i) p[i] = uint8_t(0xC0 + i % 37);
  return p;
}

TEST(EntryText, PatternFoundAtEveryWindowBoundary) {
  const size_t W = kPatternWindowBytes, S = kPatternStepBytes;
  const size_t sizes[] = {0, 1, S - 1, S, W - 1, W, W + 1, W + S, 3 * W + 17, 200000};
  const size_t lengths[] = {1, 2, 9, S};
  for (size_t size : sizes)
    for (size_t length : lengths) {
      if (length > size) {
        EXPECT_EQ(Search(Filler(size), PatternOf(length)), -1);
        continue;
      }
      const size_t positions[] = {0, 1, S - 1, S, W - length, W - 1, W, W + S - 1, W + S, size - length};
      for (size_t at : positions) {
        if (at + length > size) continue;
        Bytes file = Filler(size);
        Bytes pattern = PatternOf(length);
        // A near miss earlier in the file: the pattern without its last byte.
        if (at >= length + 1 && length > 1) std::copy_n(pattern.begin(), length - 1, file.begin() + 1);
        std::copy(pattern.begin(), pattern.end(), file.begin() + at);
        int64_t expected = PlainSearch(file, pattern);
        EXPECT_EQ(Search(file, pattern), expected) << "size " << size << " length " << length << " at " << at;
        EXPECT_EQ(Search(file, pattern, 1000), expected) << "short reads, size " << size << " at " << at;
      }
    }
}

TEST(EntryText, PatternFirstOccurrenceAndEndOfReading) {
  Bytes file = Filler(100000);
  Bytes pattern = {0xF1, 0xF2, 0xF3};
  std::copy(pattern.begin(), pattern.end(), file.begin() + 70000);
  std::copy(pattern.begin(), pattern.end(), file.begin() + 40000);
  EXPECT_EQ(Search(file, pattern), 40000);
  // A file that cannot be read beyond 50000 bytes is searched as far as it was read.
  EXPECT_EQ(Search(file, pattern, 1 << 20, 50000), 40000);
  EXPECT_EQ(Search(file, pattern, 1 << 20, 40002), -1);
  EXPECT_EQ(Search(file, Bytes{}), -1);
  EXPECT_EQ(Search(file, PatternOf(kPatternStepBytes + 1)), -1);
}

}  // namespace
