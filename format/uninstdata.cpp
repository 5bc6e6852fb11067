// Readers of the chunks that qfuninst.exe understands.
#include "format/uninstdata.h"

namespace qf::format {

namespace {

// A ".." level anywhere in a backslash-separated path.
bool HasDotDotLevel(const LogStringView& s) {
  size_t start = 0;
  // Runs one step past the last character so that the final level is closed too; the length test
  // comes first and keeps At inside the string. In ".\.." the step at i = 4 sees start = 2, a
  // level of two dots, and answers true. "..." is three long and passes.
  for (size_t i = 0; i <= s.length; ++i) {
    if (i == s.length || s.At(i) == u'\\' || s.At(i) == u'/') {
      if (i - start == 2 && s.At(start) == u'.' && s.At(start + 1) == u'.') return true;
      start = i + 1;
    }
  }
  return false;
}

// Levels of a key path: "Software\Maker" has two; empty levels do not count.
size_t KeyLevels(const LogStringView& s) {
  size_t levels = 0;
  bool inLevel = false;
  for (size_t i = 0; i < s.length; ++i) {
    // Only a backslash separates here, so "Software/Maker" counts as one level while
    // "\Software\\Maker\" counts as two.
    bool sep = s.At(i) == u'\\';
    if (!sep && !inLevel) ++levels;
    inLevel = !sep;
  }
  return levels;
}

}  // namespace

bool IsUninstallRegistryRoot(uint32_t root) {
  // The range test relies on the four root values being consecutive, 0x80000000 to 0x80000003.
  return root >= UninstallRootClasses && root <= UninstallRootUsers;
}

Validation ReadUninstallerText(const uint8_t* body, size_t size, uint32_t which, LogStringView& out) {
  ByteView v(body, size);
  uint32_t count = v.U32();
  if (v.failed) return Fault(UninstallDataFault::BadTexts, 0);
  out = LogStringView{};
  // Goes on after the wanted text, so a body damaged further back is still refused. When which is
  // not below count, out stays empty and the result is still Sound.
  for (uint32_t i = 0; i < count; ++i) {
    LogStringView s;
    size_t at = v.pos;
    if (!ReadLogString(v, s)) return Fault(UninstallDataFault::BadTexts, at);
    if (i == which) out = s;
  }
  if (v.Remaining() != 0) return Fault(UninstallDataFault::BadTexts, v.pos);
  return Sound();
}

Validation ReadRemoveRegistry(uint16_t id, const uint8_t* body, size_t size, RemoveRegistryView& out) {
  ByteView v(body, size);
  out = RemoveRegistryView{};
  out.root = v.U32();
  if (v.failed || !IsUninstallRegistryRoot(out.root)) return Fault(UninstallDataFault::BadRegistry, 0);
  // Offset 4 is where the key path starts, right behind the u32 root.
  if (!ReadLogString(v, out.key)) return Fault(UninstallDataFault::BadRegistry, 4);
  // For RemoveRegistryKeyId the value name stays empty, and a name stored anyway is caught below
  // as leftover bytes.
  if (id == RemoveRegistryValueId && !ReadLogString(v, out.valueName))
    return Fault(UninstallDataFault::BadRegistry, v.pos);
  if (v.Remaining() != 0) return Fault(UninstallDataFault::BadRegistry, v.pos);
  if (KeyLevels(out.key) < 2) return Fault(UninstallDataFault::UnsafeKey, 4);
  return Sound();
}

Validation ReadRemoveFiles(const uint8_t* body, size_t size, RemoveFilesView& out) {
  ByteView v(body, size);
  out = RemoveFilesView{};
  if (!ReadLogString(v, out.folder)) return Fault(UninstallDataFault::BadFiles, 0);
  size_t maskAt = v.pos;
  if (!ReadLogString(v, out.mask)) return Fault(UninstallDataFault::BadFiles, maskAt);
  if (v.Remaining() != 0) return Fault(UninstallDataFault::BadFiles, v.pos);
  if (out.mask.length == 0 || HasDotDotLevel(out.folder) || out.folder.length == 0)
    return Fault(UninstallDataFault::UnsafeMask, 0);
  // The mask must stay a single file name; a separator or a colon could point it outside the
  // folder.
  for (size_t i = 0; i < out.mask.length; ++i) {
    char16_t c = out.mask.At(i);
    if (c == u'\\' || c == u'/' || c == u':') return Fault(UninstallDataFault::UnsafeMask, maskAt);
  }
  // A bare ".." has no separator and so gets through the loop above.
  if (out.mask.length == 2 && out.mask.At(0) == u'.' && out.mask.At(1) == u'.')
    return Fault(UninstallDataFault::UnsafeMask, maskAt);
  return Sound();
}

}  // namespace qf::format
