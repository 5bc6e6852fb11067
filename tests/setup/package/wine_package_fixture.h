// Test base for the package tests under Wine: work buffers owned by the
// test, a fresh folder for the setup files, the run-control state and the
// package record put back before and after each test, and a recorder in
// place of the message box, so that a test sees every message the runtime
// shows (and answers it) without a window.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "package/loader.h"
#include "package/volumes.h"
#include "setup/package/package_fixture.h"
#include "setup/base/wine_fixtures.h"
#include "support/runtime_state.h"
#include "base/runcontrol.h"
#include "base/sysapi.h"

namespace pkgtest {

struct Box {
  HWND owner;
  std::wstring text;
  std::wstring caption;
  UINT style;
};

inline std::vector<Box> boxes;
inline int boxAnswer = IDOK;

inline int WINAPI RecordBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style) {
  boxes.push_back(Box{owner, text ? text : L"", caption ? caption : L"", style});
  return boxAnswer;
}

inline bool WriteBytes(const std::wstring& path, const Bytes& bytes) {
  HANDLE f =
      ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD done = 0;
  bool ok = bytes.empty() ||
            (::WriteFile(f, bytes.data(), DWORD(bytes.size()), &done, nullptr) && done == bytes.size());
  CloseHandle(f);
  return ok;
}

inline std::wstring Wide(const std::u16string& s) {
  return std::wstring(s.begin(), s.end());
}

inline Bytes Span(const PackageBody& b) {
  return b.data ? Bytes(b.data, b.data + b.size) : Bytes();
}

class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRuntimeForTests();
    qftest::UseWorkBuffers();
    boxes.clear();
    boxAnswer = IDOK;
    sysApi.MessageBoxW = RecordBox;
  }
  void TearDown() override {
    ResetRuntimeForTests();
  }

  // Writes the setup file into the test's folder and makes it the package path.
  std::wstring Place(const Bytes& bytes, const wchar_t* name = L"setup.exe") {
    std::wstring path = folder_ / name;
    EXPECT_TRUE(WriteBytes(path, bytes));
    lstrcpynW(workBuffers.packagePath, path.c_str(), MAX_PATH);
    return path;
  }
  bool Load(const SetupFile& file) {
    Place(file.bytes);
    return LoadSetupPackage();
  }

  qftest::SysApiGuard guard_;
  qftest::FreshFolder folder_{L"package"};
};

}  // namespace pkgtest
