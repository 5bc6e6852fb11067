// Test base of the end-to-end installs: a setup.exe built in the test with
// libqfpack around the real qfsetup.exe, run as a process of its own under
// Wine; its message boxes are found by their process and answered by the
// test; files are held open by the helper program qfhold.exe.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "builder/build.h"
#include "setup/engine/pending_renames.h"
#include "setup/app/setup_runner.h"
#include "setup/base/wine_fixtures.h"
#include "support/late_ends.h"
#include "support/start_program.h"

#ifndef QF_SETUP_EXE
#error "QF_SETUP_EXE names the qfsetup.exe under test"
#endif
#ifndef QF_HOLD_EXE
#error "QF_HOLD_EXE names the helper that holds files open"
#endif

namespace e2e {

using qf::builder::ByteVector;
using qf::builder::FileSpec;
using qf::builder::Project;

// Exit codes of a setup run.
constexpr int kExitRestartNeeded = -2;

using qftest::Exists;
using qftest::Mixed;
using qftest::Narrow;
using qftest::SetWriteTime;
using qftest::TemporaryFilesIn;
using qftest::Text;
using qftest::WriteAll;
using qftest::WriteTimeOf;

inline std::wstring Wide(const std::string& s) {
  return std::wstring(s.begin(), s.end());
}

inline ByteVector ReadAll(const std::wstring& path) {
  return qftest::ReadWholeFile(path);
}

inline DWORD Attributes(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str());
}

inline std::wstring SystemFolder() {
  wchar_t path[MAX_PATH] = {};
  ::GetSystemDirectoryW(path, MAX_PATH);
  return path;
}

inline long SharedCount(const std::wstring& path) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs", 0,
                    KEY_READ, &key) != ERROR_SUCCESS)
    return -1;
  DWORD value = 0, size = sizeof value, type = 0;
  LONG rc = RegQueryValueExW(key, path.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS && type == REG_DWORD ? long(value) : -1;
}

inline void ForgetSharedCount(const std::wstring& path) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs", 0,
                    KEY_SET_VALUE, &key) != ERROR_SUCCESS)
    return;
  RegDeleteValueW(key, path.c_str());
  RegCloseKey(key);
}

// A message box of the setup, as the test sees it.
struct Box {
  std::wstring text;
  bool yesNo;     // Yes and No buttons (else OK, or OK and Cancel)
  bool okCancel;  // OK and Cancel buttons
};
// Answers a box with the id of the button to press.
using BoxAnswer = std::function<int(const Box&)>;

struct SetupRun {
  bool started = false;
  bool finished = false;
  int exitCode = 0;
  std::vector<Box> boxes;
};

namespace detail {
struct BoxSearch {
  DWORD process;
  HWND found;
};
inline BOOL CALLBACK FindBox(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<BoxSearch*>(context);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t cls[32] = {};
  GetClassNameW(window, cls, 32);
  if (owner == search->process && wcscmp(cls, L"#32770") == 0 && IsWindowVisible(window)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}
}  // namespace detail

// Runs the setup with arguments and waits for its end, answering its message
// boxes; a box that gets no answer is closed with its default (No or Cancel).
// A run that does not end within timeoutMs is ended by force.
inline SetupRun RunSetup(const std::wstring& exe, const std::wstring& arguments, const BoxAnswer& answer = {},
                         DWORD timeoutMs = 60000) {
  SetupRun run;
  PROCESS_INFORMATION pi;
  if (!qftest::StartProgram(exe, arguments, &pi)) return run;
  run.started = true;
  DWORD start = GetTickCount();
  HWND answered = nullptr;
  while (GetTickCount() - start < timeoutMs) {
    if (WaitForSingleObject(pi.hProcess, 50) == WAIT_OBJECT_0) {
      run.finished = true;
      break;
    }
    detail::BoxSearch search{pi.dwProcessId, nullptr};
    EnumWindows(detail::FindBox, reinterpret_cast<LPARAM>(&search));
    if (!search.found || search.found == answered) continue;
    // Give the box a moment to have its controls.
    Sleep(50);
    Box box;
    wchar_t text[4096] = {};
    GetDlgItemTextW(search.found, 0xFFFF, text, 4096);
    box.text = text;
    box.yesNo = GetDlgItem(search.found, IDYES) != nullptr;
    box.okCancel = GetDlgItem(search.found, IDOK) != nullptr && GetDlgItem(search.found, IDCANCEL) != nullptr;
    run.boxes.push_back(box);
    int button = answer ? answer(box) : 0;
    if (button == 0) button = box.yesNo ? IDNO : (box.okCancel ? IDCANCEL : IDOK);
    PostMessageW(search.found, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(search.found, button)));
    answered = search.found;
  }
  if (!run.finished) TerminateProcess(pi.hProcess, 0xDEAD);
  WaitForSingleObject(pi.hProcess, 5000);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  run.exitCode = int(code);
  CloseHandle(pi.hProcess);
  return run;
}

// Holds a file open from a process of its own (qfhold.exe) until released.
class Holder {
 public:
  Holder(const std::wstring& path, const wchar_t* share) {
    static unsigned counter = 0;
    name_ = L"qfhold-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
    ready_ = CreateEventW(nullptr, TRUE, FALSE, (name_ + L"-ready").c_str());
    release_ = CreateEventW(nullptr, TRUE, FALSE, (name_ + L"-release").c_str());
    std::wstring exe = qftest::WinePath(QF_HOLD_EXE);
    PROCESS_INFORMATION pi;
    if (!qftest::StartProgram(exe, L"\"" + path + L"\" " + share + L" " + name_, &pi)) return;
    process_ = pi.hProcess;
    HANDLE both[2] = {ready_, process_};
    ok_ = WaitForMultipleObjects(2, both, FALSE, 20000) == WAIT_OBJECT_0;
  }
  ~Holder() { Release(); }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  bool ok() const { return ok_; }
  // Lets go of the file and waits for the helper to end.
  void Release() {
    if (release_) SetEvent(release_);
    if (process_) {
      WaitForSingleObject(process_, 10000);
      CloseHandle(process_);
      process_ = nullptr;
    }
    if (ready_) CloseHandle(ready_);
    if (release_) CloseHandle(release_);
    ready_ = release_ = nullptr;
    ok_ = false;
  }

 private:
  std::wstring name_;
  HANDLE ready_ = nullptr;
  HANDLE release_ = nullptr;
  HANDLE process_ = nullptr;
  bool ok_ = false;
};

class E2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    tag_ = folder_.path().substr(folder_.path().rfind(L'\\') + 1);
    app_ = folder_ / L"app";
    project_.product.name = "Fern E2E";
    project_.product.defaultFolder = Narrow(app_);
    project_.product.uninstallEntry = false;
    project_.setup.silent = true;
    ByteVector image = ReadAll(qftest::WinePath(QF_SETUP_EXE));
    ASSERT_FALSE(image.empty());
    options_.runtimeImage = image;
    // Times of files on disk go into the package as they are.
    options_.sourceDateEpoch = int64_t(4000000000);
  }
  void TearDown() override {
    // A wizard that closed is followed by the end of its process.
    EXPECT_EQ(qftest::TakeLateEnds(), "");
    qftest::TakePendingRenames(tag_);
    for (const std::wstring& f : systemFiles_) {
      ::SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_NORMAL);
      ::DeleteFileW(f.c_str());
      ForgetSharedCount(f);
    }
  }

  FileSpec& AddFile(const std::string& name, const ByteVector& content) {
    FileSpec f;
    f.name = name;
    f.content.bytes = content;
    project_.files.push_back(f);
    return project_.files.back();
  }

  // A file name of this test in the system folder, removed afterwards.
  std::wstring SystemFileName(const std::wstring& stem) {
    std::wstring name = L"qf" + tag_ + L"-" + stem + L".dll";
    systemFiles_.push_back(SystemFolder() + L"\\" + name);
    return name;
  }

  // Writes the composed package (after an optional change) into the folder.
  void Write(const qf::builder::ComposedPackage& composed) {
    setup_ = qf::builder::WritePackage(composed, options_);
    qf::builder::WriteSetupFiles(setup_, Narrow(Setup()));
  }
  void Build() { Write(qf::builder::ComposePackage(project_, options_)); }

  SetupRun Run(const std::wstring& arguments = L"", const BoxAnswer& answer = {}) {
    return RunSetup(Setup(), arguments, answer);
  }

  std::wstring Setup() const { return folder_ / L"setup.exe"; }
  std::wstring App(const std::wstring& relative) const { return app_ + L"\\" + relative; }
  std::wstring Volume(int n) const { return folder_ / (L"setup.D0" + std::to_wstring(n)); }

  qftest::FreshFolder folder_{L"e2e"};
  std::wstring tag_;
  std::wstring app_;
  Project project_;
  qf::builder::BuildOptions options_;
  qf::builder::InMemorySetup setup_;
  std::vector<std::wstring> systemFiles_;
};

}  // namespace e2e
