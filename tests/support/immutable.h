// A file or folder that nothing may change while this object lives: the
// Linux immutable attribute (chattr +i) on the file behind a Windows path.
// Wine runs as root here, where a read-only attribute or a folder's mode does
// not stop a write; the immutable attribute stops root too. ok() is false
// when the attribute could not be set (chattr missing, not root, a file
// system without it); the test then has nothing to show.
#pragma once
#include <windows.h>

#include <string>

namespace qftest {

class Immutable {
 public:
  explicit Immutable(const std::wstring& path) : unixPath_(UnixPath(path)) {
    ok_ = !unixPath_.empty() && Chattr("+i");
  }
  ~Immutable() {
    if (ok_) Chattr("-i");
  }
  Immutable(const Immutable&) = delete;
  Immutable& operator=(const Immutable&) = delete;
  bool ok() const { return ok_; }

 private:
  static std::string UnixPath(const std::wstring& path) {
    using ToUnix = char*(CDECL*)(LPCWSTR);
    auto toUnix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!toUnix) return {};
    char* name = toUnix(path.c_str());
    if (!name) return {};
    std::string unix = name;
    HeapFree(GetProcessHeap(), 0, name);
    return unix;
  }

  // Runs the host's chattr and waits for it: Wine's own spawn of a host
  // program (CreateProcess gives no handle to wait on for one).
  bool Chattr(const char* change) const {
    using Spawn = LONG(WINAPI*)(char* const*, int);
    auto spawn = reinterpret_cast<Spawn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "__wine_unix_spawnvp")));
    if (!spawn) return false;
    std::string program = "/usr/bin/chattr", flag = change;
    char* argv[] = {&program[0], &flag[0], &unixPath_[0], nullptr};
    return spawn(argv, 1) == 0;
  }

  mutable std::string unixPath_;
  bool ok_ = false;
};

}  // namespace qftest
