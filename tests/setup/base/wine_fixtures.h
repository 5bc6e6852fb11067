// Test fixtures for runtime tests under Wine: a fresh folder and a fresh
// registry key per test, both removed afterwards, and a guard that puts the
// system-call table back as it was. The fixtures themselves use the system's
// wide functions directly, so a fault in the table cannot spoil them.
#pragma once
#include <windows.h>

#include <string>

#include "base/sysapi.h"

namespace qftest {

inline std::wstring UniqueTag(const wchar_t* name) {
  static unsigned counter = 0;
  return std::wstring(name) + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(++counter);
}

inline void RemoveTree(const std::wstring& path) {
  WIN32_FIND_DATAW found;
  HANDLE find = ::FindFirstFileW((path + L"\\*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring child = path + L"\\" + name;
      ::SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTree(child);
      else
        ::DeleteFileW(child.c_str());
    } while (::FindNextFileW(find, &found));
    FindClose(find);
  }
  ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  ::RemoveDirectoryW(path.c_str());
}

// A new folder under the temporary folder, removed with all its contents. The
// current folder is put back too (folder tests move it).
class FreshFolder {
 public:
  explicit FreshFolder(const wchar_t* name) {
    wchar_t saved[MAX_PATH];
    ::GetCurrentDirectoryW(MAX_PATH, saved);
    savedCurrent_ = saved;
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    path_ = std::wstring(temp) + L"qftest-" + UniqueTag(name);
    // Process ids start again with every Wine session: what a test that was
    // stopped left under the same name goes first.
    RemoveTree(path_);
    ::CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~FreshFolder() {
    ::SetCurrentDirectoryW(savedCurrent_.c_str());
    RemoveTree(path_);
  }
  FreshFolder(const FreshFolder&) = delete;
  FreshFolder& operator=(const FreshFolder&) = delete;

  const std::wstring& path() const { return path_; }
  std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }

 private:
  std::wstring path_;
  std::wstring savedCurrent_;
};

// Writes a file with the given bytes through the system's own wide functions.
inline bool WriteTestFile(const std::wstring& path, const std::string& bytes) {
  HANDLE f =
      ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD done = 0;
  bool ok = ::WriteFile(f, bytes.data(), DWORD(bytes.size()), &done, nullptr) && done == bytes.size();
  CloseHandle(f);
  return ok;
}

inline bool IsFolder(const std::wstring& path) {
  DWORD a = ::GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// HKCU\Software\QuillfernTests\<unique>, deleted with its subkeys afterwards.
class FreshRegistryKey {
 public:
  explicit FreshRegistryKey(const wchar_t* name)
      : subKey_(std::wstring(L"Software\\QuillfernTests\\") + UniqueTag(name)) {
    ::RegCreateKeyExW(HKEY_CURRENT_USER, subKey_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_,
                      nullptr);
  }
  ~FreshRegistryKey() {
    if (key_) RegCloseKey(key_);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, subKey_.c_str());
    ::RegDeleteKeyW(HKEY_CURRENT_USER, subKey_.c_str());
    // The parent goes too when no other test uses it.
    ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\QuillfernTests");
  }
  FreshRegistryKey(const FreshRegistryKey&) = delete;
  FreshRegistryKey& operator=(const FreshRegistryKey&) = delete;

  HKEY key() const { return key_; }
  const std::wstring& subKey() const { return subKey_; }

 private:
  std::wstring subKey_;
  HKEY key_ = nullptr;
};

// Restores the table (and wideApi) when the scope ends.
class SysApiGuard {
 public:
  SysApiGuard() : saved_(sysApi), savedWide_(wideApi) {}
  ~SysApiGuard() {
    sysApi = saved_;
    wideApi = savedWide_;
  }
  SysApiGuard(const SysApiGuard&) = delete;
  SysApiGuard& operator=(const SysApiGuard&) = delete;

 private:
  SysApi saved_;
  bool savedWide_;
};

}  // namespace qftest
