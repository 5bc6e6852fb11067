// Test base for the extraction and driver tests under Wine: a package built
// in the test with libqfpack (real compressed streams, volumes, external data
// files) and loaded by the real loader into this process, work buffers owned
// by the test, a fresh folder as install folder, a recorder in place of the
// message box, and the delayed moves that a test scheduled taken out of the
// registry again afterwards.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "services/download.h"
#include "services/extension.h"
#include "install/finish.h"
#include "actions/runlist.h"
#include "actions/uninstlog.h"
#include "builder/build.h"
#include "install/driver.h"
#include "engine/extract.h"
#include "engine/plan.h"
#include "package/loader.h"
#include "package/messages.h"
#include "package/volumes.h"
#include "setup/engine/pending_renames.h"
#include "setup/base/wine_fixtures.h"
#include "support/runtime_state.h"
#include "support/test_files.h"
#include "base/runcontrol.h"
#include "base/runvalues.h"
#include "base/sysapi.h"

namespace insttest {

using qftest::PendingRename;
using qftest::TakePendingRenames;

using qf::builder::ByteVector;
using qf::builder::FileSpec;
using qf::builder::Project;

using qftest::Exists;
using qftest::Mixed;
using qftest::Narrow;
using qftest::SetWriteTime;
using qftest::TemporaryFilesIn;
using qftest::Text;
using qftest::WriteAll;
using qftest::WriteTimeOf;

// Read with every share mode, so that a file the runtime still holds reads too.
inline ByteVector ReadAll(const std::wstring& path) {
  return qftest::ReadWholeFile(path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
}

inline bool IsReadOnly(const std::wstring& path) {
  DWORD a = ::GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY);
}

// Holds a file open with the given access and share mode while it lives.
class HeldOpen {
 public:
  HeldOpen(const std::wstring& path, DWORD share, DWORD access = GENERIC_READ)
      : handle_(::CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~HeldOpen() { Release(); }
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;
  bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }
  void Release() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

struct Box {
  std::wstring text;
  UINT style;
};
inline std::vector<Box> boxes;
// Answers each box; the default declines.
inline std::function<int(const Box&)> boxAnswer;
inline int WINAPI RecordBox(HWND, LPCWSTR text, LPCWSTR, UINT style) {
  boxes.push_back(Box{text ? text : L"", style});
  return boxAnswer ? boxAnswer(boxes.back()) : IDNO;
}

inline std::vector<unsigned> progress;
inline void RecordProgress(unsigned percent) {
  progress.push_back(percent);
}

inline const wchar_t kSharedDlls[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

// The shared-file use count of path, -1 when it has none.
inline long SharedCount(const std::wstring& path) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSharedDlls, 0, KEY_READ, &key) != ERROR_SUCCESS) return -1;
  DWORD value = 0, size = sizeof value, type = 0;
  LONG rc = RegQueryValueExW(key, path.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? long(value) : -1;
}

inline void ForgetSharedCount(const std::wstring& path) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSharedDlls, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  RegDeleteValueW(key, path.c_str());
  RegCloseKey(key);
}

inline std::wstring SystemFolder() {
  wchar_t path[MAX_PATH] = {};
  ::GetSystemDirectoryW(path, MAX_PATH);
  return path;
}

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRuntimeForTests();
    runControl.osClass = OsWin7Up;
    runControl.isNT = true;
    runControl.isVistaOrLater = true;
    qftest::UseWorkBuffers();
    boxes.clear();
    boxAnswer = nullptr;
    progress.clear();
    sysApi.MessageBoxW = RecordBox;
    tag_ = folder_.path().substr(folder_.path().rfind(L'\\') + 1);
    app_ = folder_ / L"app";

    project_.product.name = "Fern";
    project_.setup.silent = true;
    options_.runtimeImage = ByteVector(4096, 0);
    options_.runtimeImage->at(0) = 'M';
    options_.runtimeImage->at(1) = 'Z';
  }

  void TearDown() override {
    DiscardDeferredFiles();
    ResetRuntimeForTests();
    TakePendingRenames(tag_);
    for (const std::wstring& f : systemFiles_) {
      ::SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_NORMAL);
      ::DeleteFileW(f.c_str());
      ForgetSharedCount(f);
      for (const std::wstring& t : TemporaryFilesIn(f.substr(0, f.rfind(L'\\')))) {
        if (t.find(tag_) != std::wstring::npos) ::DeleteFileW(t.c_str());
      }
    }
  }

  // A file of the package with its content in memory.
  FileSpec& AddFile(const std::string& name, const ByteVector& content) {
    FileSpec f;
    f.name = name;
    f.content.bytes = content;
    project_.files.push_back(f);
    return project_.files.back();
  }

  // A name of this test for files outside the test's folder (the system
  // folder), removed at the end with their use counts.
  std::wstring SystemFileName(const std::wstring& stem) {
    std::wstring name = L"qf" + tag_ + L"-" + stem + L".dll";
    systemFiles_.push_back(SystemFolder() + L"\\" + name);
    return name;
  }

  // Builds the package into the test's folder (setup.exe, its volumes, its
  // external data files) and loads it; the install folder is app\.
  void Build() {
    qf::builder::InMemorySetup s = qf::builder::BuildSetupInMemory(project_, options_);
    setup_ = s;
    std::wstring path = folder_ / L"setup.exe";
    qf::builder::WriteSetupFiles(s, Narrow(path));
    lstrcpynW(workBuffers.packagePath, path.c_str(), MAX_PATH);
    ASSERT_TRUE(LoadSetupPackage()) << (setupPackage.fault ? setupPackage.fault : "");
    runControl.osClass = OsWin7Up;
    std::wstring dir = app_ + L"\\";
    lstrcpynW(workBuffers.InstallDir, dir.c_str(), MAX_PATH);
  }

  qf::format::FileRecord Record(const std::string& name) {
    qf::format::FileTable table = CurrentFileTable();
    qf::format::FileRecord r = table.First();
    for (uint32_t i = 0; i < table.Count(); ++i, r = qf::format::FileTable::Next(r)) {
      qf::format::Utf16Text t = r.RelativeName();
      std::string s;
      for (size_t k = 0; k < t.length; ++k) s += char(t.At(k));
      if (s == name) return r;
    }
    ADD_FAILURE() << "no record " << name;
    return table.First();
  }

  int Install(const std::string& name) { return InstallFile(Record(name), 0, 100); }
  uint16_t StateOf(const std::string& name) { return RecordInstallState(Record(name)); }
  std::wstring App(const std::wstring& relative) const { return app_ + L"\\" + relative; }
  std::wstring ErrorFile() const { return workBuffers.currentFileName; }

  // Runs the whole installation as the silent run does.
  void RunInstall() {
    ASSERT_TRUE(StartInstall()) << "resultCode " << runControl.resultCode;
    while (InstallStep()) {
    }
    FinishInstallation();
  }

  qftest::SysApiGuard guard_;
  qftest::FreshFolder folder_{L"install"};
  std::wstring tag_;
  std::wstring app_;
  Project project_;
  qf::builder::BuildOptions options_;
  qf::builder::InMemorySetup setup_;
  std::vector<std::wstring> systemFiles_;
};

}  // namespace insttest
