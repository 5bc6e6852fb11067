// TrueType files put together table by table in the tests: fonts the system
// loads, and damaged ones for the readers of the name table.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qftest::truetype {

inline std::string Be16(unsigned v) {
  return {char(v >> 8 & 0xFF), char(v & 0xFF)};
}
inline std::string Be32(uint32_t v) {
  return Be16(v >> 16) + Be16(v & 0xFFFF);
}
inline std::string Zeros(size_t n) {
  return std::string(n, '\0');
}

struct NameRecord {
  unsigned platform;
  unsigned nameId;
  std::string text;        // platform 1: the bytes as they stand; platform 3: ASCII, stored as UTF-16BE
  bool badOffset = false;  // points far behind the end of the file
};

inline std::string NameTable(const std::vector<NameRecord>& records) {
  std::string head = Be16(0) + Be16(unsigned(records.size())) + Be16(unsigned(6 + 12 * records.size()));
  std::string strings;
  for (const NameRecord& r : records) {
    std::string bytes;
    if (r.platform == 3)
      for (char c : r.text) bytes += Be16(static_cast<unsigned char>(c));
    else
      bytes = r.text;
    unsigned encoding = r.platform == 3 ? 1 : 0;
    unsigned language = r.platform == 3 ? 0x409 : 0;
    unsigned offset = r.badOffset ? 0xFFF0 : unsigned(strings.size());
    head += Be16(r.platform) + Be16(encoding) + Be16(language) + Be16(r.nameId) +
            Be16(unsigned(bytes.size())) + Be16(offset);
    strings += bytes;
  }
  return head + strings;
}

struct Table {
  std::string tag;
  std::string data;
};

// The offset table, the directory in the order given and the tables, each on
// a four-byte boundary.
inline std::string FontFile(const std::vector<Table>& tables) {
  size_t offset = 12 + 16 * tables.size();
  std::string directory, body;
  for (const Table& t : tables) {
    uint32_t sum = 0;
    std::string padded = t.data + Zeros((4 - t.data.size() % 4) % 4);
    for (size_t i = 0; i < padded.size(); i += 4)
      sum += uint32_t(uint8_t(padded[i])) << 24 | uint32_t(uint8_t(padded[i + 1])) << 16 |
             uint32_t(uint8_t(padded[i + 2])) << 8 | uint8_t(padded[i + 3]);
    directory += t.tag + Be32(sum) + Be32(uint32_t(offset + body.size())) + Be32(uint32_t(t.data.size()));
    body += padded;
  }
  unsigned count = unsigned(tables.size());
  unsigned range = 1, selector = 0;
  while (range * 2 <= count) range *= 2, ++selector;
  return Be32(0x00010000) + Be16(count) + Be16(range * 16) + Be16(selector) + Be16(count * 16 - range * 16) +
         directory + body;
}

// The tables of a font that the system loads: one empty glyph, a character
// map, metrics, and the given names.
inline std::vector<Table> LoadableTables(const std::vector<NameRecord>& names) {
  std::string head = Be32(0x00010000) + Be32(0x00010000) + Be32(0) + Be32(0x5F0F3CF5) + Be16(0x000B) +
                     Be16(1000) + Zeros(16) + Be16(0) + Be16(0) + Be16(1000) + Be16(1000) + Be16(0) +
                     Be16(8) + Be16(2) + Be16(0) + Be16(0);
  std::string hhea = Be32(0x00010000) + Be16(800) + Be16(0x10000 - 200) + Be16(0) + Be16(500) + Be16(0) +
                     Be16(0) + Be16(0) + Be16(1) + Be16(0) + Be16(0) + Zeros(8) + Be16(0) + Be16(1);
  std::string maxp = Be32(0x00010000) + Be16(1) + Zeros(8) + Be16(2) + Zeros(16);
  std::string os2 = Be16(1) + Be16(500) + Be16(400) + Be16(5) + Be16(0) + Zeros(16) + Be16(50) + Be16(250) +
                    Be16(0) + Zeros(10) + Be32(1) + Zeros(12) + "QFTS" + Be16(0x40) + Be16(0x20) +
                    Be16(0x7E) + Be16(800) + Be16(0x10000 - 200) + Be16(0) + Be16(800) + Be16(200) + Be32(1) +
                    Be32(0);
  std::string cmap = Be16(0) + Be16(1) + Be16(3) + Be16(1) + Be32(12) + Be16(4) + Be16(24) + Be16(0) +
                     Be16(2) + Be16(2) + Be16(0) + Be16(0) + Be16(0xFFFF) + Be16(0) + Be16(0xFFFF) + Be16(1) +
                     Be16(0);
  std::string post = Be32(0x00030000) + Be32(0) + Be16(0x10000 - 100) + Be16(50) + Zeros(20);
  return {{"OS/2", os2},
          {"cmap", cmap},
          {"glyf", ""},
          {"head", head},
          {"hhea", hhea},
          {"hmtx", Be16(500) + Be16(0)},
          {"loca", Be16(0) + Be16(0)},
          {"maxp", maxp},
          {"name", NameTable(names)},
          {"post", post}};
}

// A font the system loads, of the given family, with a Unicode full name and,
// when macFullName is not empty, a Macintosh one (which the Fonts key lists).
inline std::string LoadableFont(const std::string& family, const std::string& macFullName) {
  std::vector<NameRecord> names = {
      {1, 1, family}, {1, 2, "Regular"}, {3, 1, family}, {3, 2, "Regular"}, {3, 4, family + " Regular"}};
  if (!macFullName.empty()) names.push_back({1, 4, macFullName});
  return FontFile(LoadableTables(names));
}

}  // namespace qftest::truetype
