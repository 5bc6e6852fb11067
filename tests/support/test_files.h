// Files in the Windows tests: test content, reading and writing whole files
// with the system's own wide functions (so that a fault in the runtime's
// system-call table cannot spoil them), times, and the temporary names an
// install leaves behind when something went wrong.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qftest {

// Deterministic bytes that compress somewhat, like real files do.
inline std::vector<uint8_t> Mixed(size_t size, uint32_t seed) {
  std::vector<uint8_t> v(size);
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    v[i] = (i % 7 < 3) ? uint8_t('a' + (x >> 16) % 6) : uint8_t(x >> 24);
  }
  return v;
}

inline std::vector<uint8_t> Text(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

inline std::string Narrow(const std::wstring& s) {
  return std::string(s.begin(), s.end());  // test paths are ASCII
}

// The whole file, opened with `share` for others; empty when it cannot be read.
inline std::vector<uint8_t> ReadWholeFile(const std::wstring& path, DWORD share = FILE_SHARE_READ) {
  std::vector<uint8_t> bytes;
  HANDLE f = ::CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return bytes;
  LARGE_INTEGER size{};
  GetFileSizeEx(f, &size);
  bytes.resize(size_t(size.QuadPart));
  DWORD done = 0;
  if (!bytes.empty() &&
      (!ReadFile(f, bytes.data(), DWORD(bytes.size()), &done, nullptr) || done != bytes.size()))
    bytes.clear();
  CloseHandle(f);
  return bytes;
}

inline bool WriteWholeFile(const std::wstring& path, const std::vector<uint8_t>& bytes) {
  HANDLE f =
      ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD done = 0;
  bool ok = bytes.empty() ||
            (WriteFile(f, bytes.data(), DWORD(bytes.size()), &done, nullptr) && done == bytes.size());
  CloseHandle(f);
  return ok;
}

// Writes the file, making its folders and clearing a read-only attribute first.
inline bool WriteAll(const std::wstring& path, const std::vector<uint8_t>& bytes) {
  for (size_t cut = path.find(L'\\', 3); cut != std::wstring::npos; cut = path.find(L'\\', cut + 1))
    ::CreateDirectoryW(path.substr(0, cut).c_str(), nullptr);
  ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  return WriteWholeFile(path, bytes);
}

inline bool Exists(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline uint64_t WriteTimeOf(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA d{};
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &d)) return 0;
  return (uint64_t(d.ftLastWriteTime.dwHighDateTime) << 32) | d.ftLastWriteTime.dwLowDateTime;
}

inline bool SetWriteTime(const std::wstring& path, uint64_t t) {
  HANDLE f =
      ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  FILETIME ft{DWORD(t), DWORD(t >> 32)};
  bool ok = SetFileTime(f, &ft, &ft, &ft) != 0;
  CloseHandle(f);
  return ok;
}

// Every file below folder whose name holds ".$" (the temporary names of the
// extraction and the delta step).
inline std::vector<std::wstring> TemporaryFilesIn(const std::wstring& folder) {
  std::vector<std::wstring> found;
  WIN32_FIND_DATAW d;
  HANDLE h = ::FindFirstFileW((folder + L"\\*").c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return found;
  do {
    std::wstring name = d.cFileName;
    if (name == L"." || name == L"..") continue;
    std::wstring path = folder + L"\\" + name;
    if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      for (auto& p : TemporaryFilesIn(path)) found.push_back(p);
    } else if (name.find(L".$") != std::wstring::npos) {
      found.push_back(path);
    }
  } while (::FindNextFileW(h, &d));
  FindClose(h);
  return found;
}

}  // namespace qftest
