// Version resources of existing files, the version and language check of the
// overwrite rules, and the file checksum that tells whether a file is already
// in place.
#include "engine/version.h"

#include "base/memory.h"
#include "base/runcontrol.h"
#include "base/sysapi.h"
#include "format/stream.h"
#include "package/messages.h"

// True means the version resource was read, not that it held anything useful: callers must test
// hasFileVersion and hasLanguage before using the values. *out is cleared first, so every failure
// leaves both unset.
bool ReadExistingFileVersion(const wchar_t* path, ExistingFileVersion* out) {
  *out = ExistingFileVersion{};
  if (!path || !path[0]) return false;
  DWORD handle = 0;
  DWORD size = sysApi.GetFileVersionInfoSizeW(path, &handle);
  if (size == 0) return false;
  void* info = AllocateBytes(size);
  if (!info) return false;
  bool ok = sysApi.GetFileVersionInfoW(path, 0, size, info) != 0;
  if (ok) {
    void* value = nullptr;
    UINT valueLength = 0;
    wchar_t root[] = L"\\";
    if (sysApi.VerQueryValueW(info, root, &value, &valueLength) && value &&
        valueLength >= sizeof(VS_FIXEDFILEINFO)) {
      const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
      out->hasFileVersion = true;
      out->fileVersion = (uint64_t(fixed->dwFileVersionMS) << 32) | fixed->dwFileVersionLS;
    }
    value = nullptr;
    valueLength = 0;
    wchar_t translation[] = L"\\VarFileInfo\\Translation";
    if (sysApi.VerQueryValueW(info, translation, &value, &valueLength) && value && valueLength >= 4) {
      out->hasLanguage = true;
      // Only the first language and code page pair counts; its first word is the language.
      out->languageId = *static_cast<const WORD*>(value);
    }
  }
  // The queried values point into this block, so it is freed only after they are copied out.
  FreeBytes(info);
  return ok;
}

// Returns the full length without the terminator, even when the output is cut off or out is null.
// Callers therefore measure with a null buffer first, then allocate length + 1 characters.
size_t FormatWithPath(wchar_t* out, size_t capacity, const wchar_t* pattern, const wchar_t* path) {
  size_t length = 0;
  auto put = [&](wchar_t c) {
    // One place stays reserved for the terminator: with capacity 4, "abcdef" stores "abc" and
    // still counts 6.
    if (out && length + 1 < capacity) out[length] = c;
    ++length;
  };
  if (pattern) {
    for (size_t i = 0; pattern[i]; ++i) {
      // Every "%s" takes the same path; a "%" before any other character is copied as it stands.
      if (pattern[i] == L'%' && pattern[i + 1] == L's') {
        for (size_t k = 0; path && path[k]; ++k) put(path[k]);
        ++i;
      } else if (pattern[i] == L'%' && pattern[i + 1] == L'%') {
        put(L'%');
        ++i;
      } else {
        put(pattern[i]);
      }
    }
  }
  if (out && capacity) out[length < capacity ? length : capacity - 1] = 0;
  return length;
}

int AskWithPath(unsigned index, const wchar_t* path, UINT style) {
  return AskWithText(GetMessageText(7, index), path, style);
}

int AskWithText(const wchar_t* pattern, const wchar_t* path, UINT style) {
  // A missing question counts as Yes, so a caller that wants a No in that case must test the text
  // itself.
  if (!pattern || !pattern[0]) return IDYES;
  size_t length = FormatWithPath(nullptr, 0, pattern, path);
  auto* text = static_cast<wchar_t*>(AllocateBytes((length + 1) * sizeof(wchar_t)));
  // Without memory the question is still asked, only without the path.
  if (!text) return ShowMessage(pattern, style);
  FormatWithPath(text, length + 1, pattern, path);
  int answer = ShowMessage(text, style);
  FreeBytes(text);
  return answer;
}

// True lets the existing file be replaced. workBuffers.WorkPath must already hold the destination.
// *asked is only ever set, so the caller initialises it.
bool CheckExistingVersion(const qf::format::FileRecord& record, bool* asked) {
  using qf::format::FileFlags::CompareLanguage;
  using qf::format::FileFlags::CompareVersion;
  const wchar_t* path = workBuffers.WorkPath;
  uint32_t flags = record.FileFlags();
  if (!record.HasVersionBlock()) return true;
  ExistingFileVersion existing;
  if (!ReadExistingFileVersion(path, &existing)) return true;
  const UINT question = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2;  // 0x124

  if ((flags & CompareVersion) && existing.hasFileVersion) {
    uint64_t ours = (uint64_t(record.FileVersionHigh()) << 32) | record.FileVersionLow();
    // An equal or older version passes without a question.
    if (existing.fileVersion > ours) {
      // A newer file is kept unless the user says otherwise; without a
      // question to ask there is nobody to say it.
      if (runControl.silentMode) return false;
      const wchar_t* message = GetMessageText(7, 29);
      if (!message || !message[0]) return false;
      if (asked) *asked = true;
      if (AskWithPath(29, path, question) != IDYES) return false;
    }
  }
  // A silent run skips the language check, so a different language alone does not keep the file.
  if (runControl.silentMode) return true;

  if ((flags & CompareLanguage) && existing.hasLanguage && existing.languageId != record.FileLanguageId()) {
    if (asked) *asked = true;
    if (AskWithPath(30, path, question) != IDYES) return false;
  }
  return true;
}

// Reads from the handle's current position, so the caller positions it first. The running value is
// carried across blocks: 40000 bytes go in as 16384, 16384 and 7232. With nothing to read the
// result is 0.
uint32_t FileChecksum(HANDLE file) {
  uint8_t block[16384];
  uint32_t c = 0;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, block, sizeof(block), &got, nullptr) || got == 0) break;
    c = qf::format::UpdateChecksum(c, block, got);
  }
  return c;
}
