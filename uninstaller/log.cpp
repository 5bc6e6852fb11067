// qfuninst.exe reading its uninstaller file and the texts in it.
#include "log.h"

#include "text.h"

using namespace qf::format;

namespace {

// LoadTexts copies this table slot by slot, so its order must match the indexes used on
// UninstallerTexts::text, such as UninstallDamaged. The %s in the last text takes the path of the
// file in use.
const wchar_t* const kDefaultTexts[UninstallTextCount] = {
    L"Uninstall",
    L"Do you want to remove this program and all of its components from your computer?",
    L"Removing the program. Please wait...",
    L"The program was removed from your computer.",
    L"The program was removed from your computer. Some items are in use and will be removed when you "
    L"restart Windows.",
    L"The uninstall information is damaged or missing, so nothing was removed.",
    L"%s is in use. Close the program that uses it, then start the uninstall again. Nothing was removed.",
};

// A LogString as a heap text; null for an empty one or one with a zero inside.
const wchar_t* HeapText(const LogStringView& s) {
  // Null makes LoadTexts keep the built-in text for that slot.
  if (s.length == 0) return nullptr;
  auto* out = static_cast<wchar_t*>(Allocate((size_t(s.length) + 1) * sizeof(wchar_t)));
  if (!out) return nullptr;
  if (!AppendLogText(out, size_t(s.length) + 1, s)) {
    Release(out);
    return nullptr;
  }
  return out;
}

}  // namespace

bool ReadWholeFile(const wchar_t* path, UninstallerFile& out) {
  out = UninstallerFile{};
  // Without FILE_SHARE_WRITE the open fails while another handle has write access, and no writer
  // can get in during the read.
  HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  bool ok =
      GetFileSizeEx(f, &size) && size.QuadPart > 0 && uint64_t(size.QuadPart) <= kLargestUninstallerFile;
  if (ok) {
    out.size = size_t(size.QuadPart);
    out.bytes = static_cast<uint8_t*>(Allocate(out.size));
    ok = out.bytes != nullptr;
  }
  // Reads at most 1 MiB at a time: 2.5 MiB takes reads of 1, 1 and 0.5 MiB. A short read counts as
  // failure, so no unfilled tail is ever parsed.
  for (size_t done = 0; ok && done < out.size;) {
    DWORD chunk = DWORD(out.size - done > (1u << 20) ? (1u << 20) : out.size - done), got = 0;
    ok = ReadFile(f, out.bytes + done, chunk, &got, nullptr) && got == chunk;
    done += got;
  }
  CloseHandle(f);
  if (!ok) ReleaseUninstallerFile(out);
  return ok;
}

// When only the image or log check fails, the bytes stay loaded: LoadTexts can still use them, and
// the caller still has to release them.
bool LoadUninstallerFile(const wchar_t* path, UninstallerFile& out) {
  if (!ReadWholeFile(path, out)) return false;
  out.imageFound = UninstallerImageEnd(out.bytes, out.size, out.imageEnd);
  if (!out.imageFound) return false;
  Validation v = ParseUninstallLog(out.bytes + out.imageEnd, out.size - out.imageEnd, out.log);
  return v.ok() && out.log.groupCount > 0;
}

void ReleaseUninstallerFile(UninstallerFile& file) {
  Release(file.bytes);
  file = UninstallerFile{};
}

// Bytes from imageEnd on are not compared, so two files with different logs can match. Both need
// imageFound and imageEnd set first; ReadWholeFile leaves them unset.
bool SameProgramImage(const UninstallerFile& a, const UninstallerFile& b) {
  if (!a.imageFound || !b.imageFound || a.imageEnd != b.imageEnd) return false;
  for (size_t i = 0; i < a.imageEnd; ++i)
    if (a.bytes[i] != b.bytes[i]) return false;
  return true;
}

void LoadTexts(const UninstallerFile& file, UninstallerTexts& out) {
  // Filling every slot first means each early return below leaves usable texts.
  for (uint32_t i = 0; i < UninstallTextCount; ++i) out.text[i] = kDefaultTexts[i];
  if (!file.bytes || !file.imageFound) return;
  // The data stream's chunks up to its end or the first log section.
  ByteView v(file.bytes + file.imageEnd, file.size - file.imageEnd);
  ChunkHeader h;
  while (ReadLogSectionHeader(v, h) && h.id != LogFileSectionId && h.id != LogEndId) {
    if (h.length > v.Remaining()) return;
    ByteView body = v.Sub(size_t(h.length));
    // A compressed texts chunk is passed over and the search goes on.
    if (h.id != UninstallerTextsId || (h.flags & ChunkFlags::Compressed)) continue;
    LogStringView s;
    for (uint32_t i = 0; i < UninstallTextCount; ++i) {
      // A failure at text 3 keeps texts 0 to 2 from the file and the defaults for the rest.
      if (!ReadUninstallerText(body.data, body.size, i, s).ok()) return;
      if (const wchar_t* t = HeapText(s)) out.text[i] = t;
    }
    return;
  }
}
