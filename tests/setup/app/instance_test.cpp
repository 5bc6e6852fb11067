// The single-instance answer between processes: this test process plays the
// running setup with a main window of the real class and procedure, and
// starts qfsetup.exe, which finds the window, asks it for its token and leaves
// at once when the token is that of its own path. qfsetup.exe carries no
// package here, so a start that runs normally ends with -1.
#include <gtest/gtest.h>
#include <windows.h>

#include "ui/backdrop/mainwindow.h"
#include "base/pathtext.h"
#include "setup/app/setup_runner.h"
#include "setup/base/wine_fixtures.h"
#include "base/runcontrol.h"
#include "app/startrules.h"
#include "support/runtime_state.h"

#ifndef QF_SETUP_EXE
#error "QF_SETUP_EXE names the qfsetup.exe under test"
#endif

namespace {

class SingleInstance : public testing::Test {
 protected:
  void SetUp() override {
    image_ = qftest::ReadWholeFile(qftest::WinePath(QF_SETUP_EXE));
    ASSERT_FALSE(image_.empty());
    first_ = folder_ / L"setup.exe";
    ASSERT_TRUE(CreateDirectoryW((folder_ / L"other").c_str(), nullptr));
    second_ = folder_ / L"other\\setup.exe";
    ASSERT_TRUE(qftest::WriteWholeFile(first_, image_));
    ASSERT_TRUE(qftest::WriteWholeFile(second_, image_));

    ResetRuntimeForTests();
    runControl.hInstance = GetModuleHandleW(nullptr);
    static bool registered = RegisterMainWindowClass();
    ASSERT_TRUE(registered);
    window_ = CreateWindowExW(0, kMainWindowClass, L"running setup", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                              nullptr, nullptr, runControl.hInstance, nullptr);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    if (window_) DestroyWindow(window_);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    ResetRuntimeForTests();
  }

  // The token the first copy computes from its own path.
  void PretendToBe(const std::wstring& path) {
    runControl.instanceToken = ComputeInstanceToken(AsText(path.c_str()));
    runControl.instanceCheck = ComputeInstanceCheck(AsText(path.c_str()));
  }

  qftest::FreshFolder folder_{L"instance"};
  std::vector<uint8_t> image_;
  std::wstring first_, second_;
  HWND window_ = nullptr;
};

TEST_F(SingleInstance, WindowAnswersTokenOnlyToTheExactQuestion) {
  runControl.instanceToken = 0x12345678;
  EXPECT_EQ(SendMessageW(window_, kInstanceQueryMessage, 1, 2), 0x12345678);
  EXPECT_EQ(SendMessageW(window_, kInstanceQueryMessage, 1, 3), 0);
  EXPECT_EQ(SendMessageW(window_, kInstanceQueryMessage, 0, 2), 0);
}

TEST_F(SingleInstance, SameFileComesForwardAndLeaves) {
  PretendToBe(first_);
  ShowWindow(window_, SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(window_));

  qftest::RunResult same = qftest::RunProgram(first_, L"");
  ASSERT_TRUE(same.finished);
  EXPECT_EQ(same.code(), 0);  // found itself running: no package was even looked for
  // The restore reaches this thread as a message sent from the other process;
  // on a loaded machine it can still be on its way when that process ends.
  for (int i = 0; i < 200 && IsIconic(window_); ++i) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(10);
  }
  EXPECT_FALSE(IsIconic(window_)) << "the running instance is restored";

  qftest::RunResult other = qftest::RunProgram(second_, L"");
  ASSERT_TRUE(other.finished);
  EXPECT_EQ(other.code(), -1) << "a setup at another path starts normally (and finds no package)";
}

TEST_F(SingleInstance, WindowOfAnotherSetupIsIgnored) {
  PretendToBe(second_);
  qftest::RunResult r = qftest::RunProgram(first_, L"");
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.code(), -1);
}

// Two paths with the same token (the digits of "285" and "291" cancel out):
// the second digest keeps a setup at the other path from leaving as if it
// were the one running.
TEST_F(SingleInstance, AnotherPathWithTheSameTokenStartsNormally) {
  const std::wstring a = folder_ / L"e2e-285-1", b = folder_ / L"e2e-291-1";
  ASSERT_TRUE(CreateDirectoryW(a.c_str(), nullptr) && CreateDirectoryW(b.c_str(), nullptr));
  ASSERT_TRUE(qftest::WriteWholeFile(a + L"\\setup.exe", image_));
  ASSERT_TRUE(qftest::WriteWholeFile(b + L"\\setup.exe", image_));
  ASSERT_EQ(ComputeInstanceToken(AsText((a + L"\\setup.exe").c_str())),
            ComputeInstanceToken(AsText((b + L"\\setup.exe").c_str())));
  PretendToBe(a + L"\\setup.exe");
  qftest::RunResult r = qftest::RunProgram(b + L"\\setup.exe", L"");
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.code(), -1) << "it starts (and finds no package) rather than leave with 0";
}

TEST(StartWithoutPackage, ExitsMinusOneQuietly) {
  // A message box would keep the process alive until the time limit.
  qftest::RunResult r = qftest::RunProgram(qftest::WinePath(QF_SETUP_EXE), L"/V", 15000);
  ASSERT_TRUE(r.started);
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.code(), -1);
}

}  // namespace
