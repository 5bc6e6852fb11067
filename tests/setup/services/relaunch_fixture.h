// Shared by the tests of the temporary copy: the copy a setup should give
// (its bytes without the file data), the relaunch folders in the temporary
// folder, the delayed moves waiting for the next restart, and the machine's
// RunOnce values.
#pragma once
#include <windows.h>

#include <cwchar>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "format/container.h"
#include "setup/engine/pending_renames.h"

namespace qftest {

inline std::wstring TempFolder() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::wstring t = temp;
  if (!t.empty() && t.back() != L'\\') t += L'\\';
  return t;
}

// The setup's bytes up to the end of the FileDataArea's size field; empty
// when its chunks cannot be walked.
inline std::vector<uint8_t> WithoutFileData(const std::vector<uint8_t>& setup) {
  using namespace qf::format;
  if (setup.size() <= kReservedOffset) return {};
  int64_t marker = FindMarkerInWindow(setup.data() + kReservedOffset, setup.size() - kReservedOffset);
  if (marker < 0) return {};
  ChunkWalk walk(setup.data(), setup.size(), size_t(marker) + kMarkerSize);
  ChunkHeader header;
  size_t body = 0;
  while (walk.Next(&header, &body))
    if (header.id == uint16_t(ChunkId::FileDataArea)) {
      if (body + kDataSizeFieldSize > setup.size()) return {};
      return std::vector<uint8_t>(setup.begin(), setup.begin() + body + kDataSizeFieldSize);
    }
  return {};
}

// Names of the relaunch folders ("qfrun<n>.tmp") now in the temporary folder.
inline std::set<std::wstring> RelaunchFolders() {
  std::set<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((TempFolder() + L"qfrun*.tmp").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) names.insert(found.cFileName);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return names;
}

inline bool EndsWithNoCase(const std::wstring& text, const std::wstring& tail) {
  return text.size() >= tail.size() && _wcsicmp(text.c_str() + text.size() - tail.size(), tail.c_str()) == 0;
}

inline bool ContainsNoCase(const std::wstring& text, const std::wstring& part) {
  if (part.size() > text.size()) return false;
  for (size_t i = 0; i + part.size() <= text.size(); ++i)
    if (_wcsnicmp(text.c_str() + i, part.c_str(), part.size()) == 0) return true;
  return false;
}

// The delayed moves waiting for the next restart, without Wine's prefixes,
// left in place.
inline std::vector<PendingRename> PendingRenames() {
  std::vector<std::wstring> all = PendingRenameStrings();
  std::vector<PendingRename> pairs;
  for (size_t i = 0; i + 1 < all.size(); i += 2) pairs.push_back({PlainPath(all[i]), PlainPath(all[i + 1])});
  return pairs;
}

// The machine's RunOnce values whose command contains part, by name.
inline std::map<std::wstring, std::wstring> MachineRunOnceWith(const std::wstring& part) {
  std::map<std::wstring, std::wstring> found;
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", 0, KEY_READ,
                    &key) != ERROR_SUCCESS)
    return found;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    wchar_t data[2048] = {};
    DWORD nameChars = 256, bytes = sizeof(data) - sizeof(wchar_t), type = 0;
    LONG r = RegEnumValueW(key, i, name, &nameChars, nullptr, &type, reinterpret_cast<BYTE*>(data), &bytes);
    if (r == ERROR_NO_MORE_ITEMS) break;
    if (r == ERROR_SUCCESS && ContainsNoCase(data, part)) found[name] = data;
  }
  RegCloseKey(key);
  return found;
}

// Takes those values out again (a later start of the session would run them).
inline void ForgetMachineRunOnceWith(const std::wstring& part) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", 0,
                    KEY_SET_VALUE, &key) != ERROR_SUCCESS)
    return;
  for (const auto& value : MachineRunOnceWith(part)) RegDeleteValueW(key, value.first.c_str());
  RegCloseKey(key);
}

}  // namespace qftest
