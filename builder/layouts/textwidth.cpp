// The text width estimate of the default button bar.
#include "builder/layouts/textwidth.h"

namespace qf::builder {

namespace {

// Tahoma's advance widths in font units (2048 to the em): U+0020 to U+007E,
// then U+00A0 to U+00FF.
constexpr uint16_t kAscii[95] = {
    639,  680,  821,  1491, 1118, 2001, 1380, 432,  784,  784,  1118, 1491, 621,  743,  621,  782,
    1118, 1118, 1118, 1118, 1118, 1118, 1118, 1118, 1118, 1118, 725,  725,  1491, 1491, 1491, 971,
    1862, 1229, 1206, 1231, 1389, 1149, 1067, 1366, 1382, 764,  854,  1204, 1020, 1579, 1366, 1450,
    1128, 1450, 1272, 1141, 1196, 1343, 1223, 1847, 1190, 1180, 1145, 784,  782,  784,  1491, 1118,
    1118, 1075, 1133, 944,  1133, 1077, 651,  1133, 1143, 469,  578,  1020, 469,  1720, 1143, 1112,
    1133, 1133, 737,  913,  684,  1143, 1020, 1520, 1014, 1020, 909,  983,  782,  983,  1491,
};
constexpr uint16_t kLatin1[96] = {
    639,  680,  1118, 1118, 1118, 1118, 782,  1118, 1118, 1903, 1010, 1174, 1491, 744,  1903, 1118,
    965,  1491, 1010, 1010, 1118, 1163, 1118, 621,  1118, 1010, 1010, 1174, 2048, 2048, 2048, 971,
    1229, 1229, 1229, 1229, 1229, 1229, 1870, 1231, 1149, 1149, 1149, 1149, 764,  764,  764,  764,
    1430, 1366, 1450, 1450, 1450, 1450, 1450, 1491, 1450, 1343, 1343, 1343, 1343, 1180, 1157, 1122,
    1075, 1075, 1075, 1075, 1075, 1075, 1802, 944,  1077, 1077, 1077, 1077, 469,  469,  469,  469,
    1118, 1143, 1112, 1112, 1112, 1112, 1112, 1491, 1112, 1143, 1143, 1143, 1143, 1020, 1133, 1020,
};
// Anything else (typographic quotes, other scripts): a wide letter's width.
constexpr uint32_t kOther = 1450;

uint32_t Advance(char16_t c) {
  if (c >= 0x20 && c < 0x7F) return kAscii[c - 0x20];
  if (c >= 0xA0 && c <= 0xFF) return kLatin1[c - 0xA0];
  return kOther;
}

}  // namespace

int32_t EstimateTextWidth(const std::u16string& text, int32_t fontHeight) {
  if (fontHeight < 0) fontHeight = -fontHeight;
  uint64_t units = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c == u'&') {
      if (i + 1 < text.size() && text[i + 1] == u'&') ++i;  // "&&" shows one "&"
      else continue;                                        // marks the access key
    }
    units += Advance(c);
  }
  // units / 2048 em, times the height, and a tenth more; rounded up.
  uint64_t scaled = units * uint64_t(fontHeight) * 11;
  uint64_t divisor = 2048 * 10;
  return int32_t((scaled + divisor - 1) / divisor);
}

}  // namespace qf::builder
