// libFuzzer target over the variable scanner. The first input byte picks the
// capacity of the output area (which is allocated to exactly that size, so
// AddressSanitizer sees any write beyond it), the second the shape of the
// folder values; the rest is the UTF-16 text to expand. The result must be
// the start of the expansion that a plain string model gives, cut to the
// capacity, and always terminated. The folder-path helpers run over the same
// text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/varscan.h"

namespace {

struct Shape {
  uint8_t selector;
};

// Folder values of many lengths, with and without trailing backslashes; some
// folders cannot be had.
bool FuzzFolder(uint32_t id, char16_t* buffer, void* context) {
  uint8_t s = static_cast<Shape*>(context)->selector;
  if ((id ^ s) % 5 == 0) return false;
  size_t length = (size_t(s) * 7 + id * 13) % kVariableValueChars;
  for (size_t i = 0; i < length; ++i) buffer[i] = (i % 9 == 8) ? u'\\' : char16_t(u'a' + (i + id) % 26);
  if (length && (s & 1)) buffer[length - 1] = u'\\';
  buffer[length] = 0;
  return true;
}

void FuzzDate(unsigned* year, unsigned* month, unsigned* day, void* context) {
  uint8_t s = static_cast<Shape*>(context)->selector;
  *year = 65535u - s;
  *month = 1 + s % 12;
  *day = 1 + s % 31;
}

// The expansion as plain strings, without any capacity.
std::u16string Model(const std::u16string& text, VariableSources& sources) {
  std::u16string out;
  size_t p = 0;
  while (p < text.size()) {
    size_t first = text.find(u'#', p);
    if (first == std::u16string::npos) {
      out += text.substr(p);
      break;
    }
    out += text.substr(p, first - p);
    size_t second = text.find(u'#', first + 1);
    if (second == std::u16string::npos) {
      out += text.substr(first);
      break;
    }
    char16_t value[kVariableValueChars];
    size_t n = 0;
    if (ResolveVariableFromSources(text.data() + first, second - first + 1, value, &n, &sources))
      out.append(value, n);
    else
      out += text.substr(first, second - first + 1);
    p = second + 1;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  Shape shape{data[1]};
  size_t capacity = data[0] == 255 ? kVariableWorkChars : data[0];
  std::u16string text;
  for (size_t i = 2; i + 1 < size; i += 2) {
    char16_t c = char16_t(data[i] | (data[i + 1] << 8));
    if (c == 0) break;
    text += c;
  }

  std::vector<uint8_t> userInfo(kUserInfoBlockBytes, 0);
  StoreUserInfoValue(userInfo.data(), UserInfoName, text.c_str(), text.size());
  std::u16string installDir = text.substr(0, std::min<size_t>(text.size(), 300));
  VariableSources sources = {};
  sources.specialFolder = &FuzzFolder;
  sources.localDate = &FuzzDate;
  sources.context = &shape;
  sources.installDir = installDir.c_str();
  sources.packagePath = text.c_str();
  sources.userInfo = userInfo.data();

  // The source as its own exact-size allocation, so reads past it show.
  char16_t* source = new char16_t[text.size() + 1];
  std::memcpy(source, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  char16_t* work = new char16_t[capacity ? capacity : 1];
  size_t n = ExpandVariableText(work, capacity, source, &ResolveVariableFromSources, &sources);

  std::u16string expected = Model(text, sources);
  if (capacity == 0) {
    if (n != 0) abort();
  } else {
    if (expected.size() > capacity - 1) expected.resize(capacity - 1);
    if (n != expected.size() || work[n] != 0 || std::u16string(work, n) != expected) abort();
  }
  delete[] work;

  // The folder helpers on the same text, in buffers of the path size: each
  // leaves a terminated text inside its buffer.
  char16_t path[kVariableValueChars];
  size_t length = FolderOfPath(source, path, kVariableValueChars);
  if (length >= kVariableValueChars || path[length] != 0) abort();
  auto checkFits = [](const char16_t* buffer) {
    if (std::char_traits<char16_t>::length(buffer) >= kVariableValueChars) abort();
  };
  char16_t copy[kVariableValueChars];
  std::memcpy(copy, path, sizeof(path));
  CutToContainingFolder(copy);
  checkFits(copy);
  std::memcpy(copy, path, sizeof(path));
  ReplaceLastComponent(copy, u"\\Local Settings\\Application Data", kVariableValueChars);
  checkFits(copy);
  std::memcpy(copy, path, sizeof(path));
  AppendToFolder(copy, u"Profiles\\All Users", kVariableValueChars);
  checkFits(copy);
  (void)FindVariable(source, text.size());
  delete[] source;
  return 0;
}
