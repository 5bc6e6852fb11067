// The delayed moves that wait for the next restart (PendingFileRenameOperations
// of the Session Manager), read back for tests and taken out again, so that
// a test leaves nothing for a later restart of the prefix. The system's wide
// functions are used directly.
#pragma once
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace qftest {

// The delayed moves waiting for the next restart, as pairs (from, to; to is
// empty for a deletion). Wine keeps them with NT prefixes ("\??\", "!").
inline const wchar_t kSessionManager[] = L"System\\CurrentControlSet\\Control\\Session Manager";

inline std::vector<std::wstring> PendingRenameStrings() {
  std::vector<std::wstring> out;
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_READ, &key) != ERROR_SUCCESS) return out;
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, &type, nullptr, &size) ==
          ERROR_SUCCESS &&
      size) {
    std::vector<wchar_t> data(size / sizeof(wchar_t) + 2, 0);
    RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, &type,
                     reinterpret_cast<BYTE*>(data.data()), &size);
    for (size_t i = 0; i < size / sizeof(wchar_t);) {
      std::wstring s = data.data() + i;
      out.push_back(s);
      i += s.size() + 1;
    }
  }
  RegCloseKey(key);
  return out;
}

// Strips Wine's prefixes: "\??\C:\x" and "!\??\C:\x" become "C:\x".
inline std::wstring PlainPath(std::wstring s) {
  if (!s.empty() && s[0] == L'!') s.erase(0, 1);
  if (s.rfind(L"\\??\\", 0) == 0) s.erase(0, 4);
  return s;
}

struct PendingRename {
  std::wstring from;
  std::wstring to;  // empty: delete
};

// Takes the pairs whose source satisfies ours(source) out of the registry and
// answers them as stored (with Wine's prefixes).
template <class Match>
std::vector<std::pair<std::wstring, std::wstring>> TakePendingRenamesAsStored(Match ours) {
  std::vector<std::wstring> all = PendingRenameStrings();
  std::vector<std::pair<std::wstring, std::wstring>> taken;
  std::vector<wchar_t> kept;
  for (size_t i = 0; i + 1 < all.size(); i += 2) {
    if (ours(all[i])) {
      taken.emplace_back(all[i], all[i + 1]);
      continue;
    }
    for (size_t k = 0; k < 2; ++k) {
      kept.insert(kept.end(), all[i + k].begin(), all[i + k].end());
      kept.push_back(0);
    }
  }
  // The value is rewritten whole: leave it alone when nothing in it is ours,
  // so that what other processes add meanwhile is not lost.
  if (taken.empty()) return taken;
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
    if (kept.empty()) {
      RegDeleteValueW(key, L"PendingFileRenameOperations");
    } else {
      kept.push_back(0);
      RegSetValueExW(key, L"PendingFileRenameOperations", 0, REG_MULTI_SZ,
                     reinterpret_cast<BYTE*>(kept.data()), DWORD(kept.size() * sizeof(wchar_t)));
    }
    RegCloseKey(key);
  }
  return taken;
}

// Takes the pairs whose source mentions tag out of the registry and answers
// them with plain paths.
inline std::vector<PendingRename> TakePendingRenames(const std::wstring& tag) {
  std::vector<PendingRename> ours;
  for (const auto& [from, to] :
       TakePendingRenamesAsStored([&](const std::wstring& source) { return source.find(tag) != std::wstring::npos; }))
    ours.push_back({PlainPath(from), PlainPath(to)});
  return ours;
}

}  // namespace qftest
