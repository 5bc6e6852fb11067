// The uninstaller's windows under Wine: the question before anything is
// removed (No keeps everything), the progress window while the temporary
// copy removes, and the final message, all with the texts of the
// uninstaller's own data. The test answers the boxes as a user would.
// With QF_UNINST_SCREENSHOT set to a file name the test takes a screenshot
// of the display (ImageMagick's import) while the final message is shown.
#include <gtest/gtest.h>

#include "uninst_fixture.h"
// After windows.h:
#include <commctrl.h>

namespace {

using namespace uninst;
namespace F = qf::format;

const wchar_t kProgressClass[] = L"QfUninstProgress";

// The visible message box of a process, or null.
HWND BoxOf(DWORD process) {
  e2e::detail::BoxSearch search{process, nullptr};
  EnumWindows(e2e::detail::FindBox, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::wstring TextOf(HWND box) {
  wchar_t text[4096] = {};
  GetDlgItemTextW(box, 0xFFFF, text, 4096);
  return text;
}

std::wstring CaptionOf(HWND window) {
  wchar_t text[512] = {};
  GetWindowTextW(window, text, 512);
  return text;
}

void Press(HWND box, int button) {
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
}

void Screenshot() {
  char target[MAX_PATH] = {};
  if (!GetEnvironmentVariableA("QF_UNINST_SCREENSHOT", target, MAX_PATH)) return;
  // Wine starts a program of the host system by its path like any other.
  std::wstring line = L"/usr/bin/import -window root " + Wide(target);
  std::vector<wchar_t> buffer(line.begin(), line.end());
  buffer.push_back(0);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(L"Z:\\usr\\bin\\import", buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &si, &pi)) {
    printf("screenshot not taken: error %lu\n", GetLastError());
    return;
  }
  WaitForSingleObject(pi.hProcess, 20000);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
}

// What the test saw of one interactive run.
struct Seen {
  std::wstring question;  // text of the original's box
  int exitCode = -1;
  bool copied = false;
  int copyExitCode = -1;
  std::wstring finalText;  // text of the copy's box
  std::wstring finalCaption;
  bool progressShown = false;  // while the final box was up
  std::wstring progressCaption, progressText;
  int progressPos = -1, progressMax = -1;
};

// Runs the uninstaller without switches and answers its question with
// answer; a copy's final message is looked at and closed with OK.
Seen RunInteractively(const std::wstring& exe, int answer) {
  Seen seen;
  PROCESS_INFORMATION pi;
  if (!qftest::StartProgram(exe, L"", &pi)) return seen;
  HANDLE copy = nullptr;
  DWORD copyId = 0;
  bool answered = false, ended = false;
  for (DWORD start = GetTickCount(); !ended && GetTickCount() - start < 30000;) {
    ended = WaitForSingleObject(pi.hProcess, 20) == WAIT_OBJECT_0;
    if (!copy) copy = FindCopyProcess(pi.hProcess, pi.dwProcessId, &copyId);
    HWND box = answered ? nullptr : BoxOf(pi.dwProcessId);
    if (box) {
      Sleep(50);  // the box gets its controls
      seen.question = TextOf(box);
      Press(box, answer);
      answered = true;
    }
  }
  if (!ended) TerminateProcess(pi.hProcess, 0xDEAD);
  WaitForSingleObject(pi.hProcess, 5000);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  seen.exitCode = int(code);
  CloseHandle(pi.hProcess);
  if (!copy) return seen;

  seen.copied = true;
  ended = false;
  bool closed = false;
  for (DWORD start = GetTickCount(); !ended && GetTickCount() - start < 30000;) {
    ended = WaitForSingleObject(copy, 20) == WAIT_OBJECT_0;
    HWND box = closed ? nullptr : BoxOf(copyId);
    if (!box) continue;
    Sleep(100);
    seen.finalText = TextOf(box);
    seen.finalCaption = CaptionOf(box);
    if (HWND progress = FindWindowW(kProgressClass, nullptr)) {
      DWORD owner = 0;
      GetWindowThreadProcessId(progress, &owner);
      seen.progressShown = owner == copyId && IsWindowVisible(progress);
      seen.progressCaption = CaptionOf(progress);
      seen.progressText = CaptionOf(FindWindowExW(progress, nullptr, L"STATIC", nullptr));
      HWND bar = FindWindowExW(progress, nullptr, PROGRESS_CLASSW, nullptr);
      seen.progressPos = int(SendMessageW(bar, PBM_GETPOS, 0, 0));
      seen.progressMax = int(SendMessageW(bar, PBM_GETRANGE, FALSE, 0));
    }
    Screenshot();
    Press(box, IDOK);
    closed = true;
  }
  if (!ended) TerminateProcess(copy, 0xDEAD);
  WaitForSingleObject(copy, 5000);
  GetExitCodeProcess(copy, &code);
  seen.copyExitCode = int(code);
  wchar_t image[MAX_PATH] = {};
  DWORD n = MAX_PATH;
  std::wstring copyPath = QueryFullProcessImageNameW(copy, 0, image, &n) ? image : L"";
  CloseHandle(copy);
  RemoveCopyFolder(copyPath);
  return seen;
}

TEST_F(UninstallTest, QuestionProgressAndFinalMessage) {
  const std::u16string product(tag_.begin(), tag_.end());
  const std::vector<std::u16string> texts = {
      u"Fern " + product + u" Uninstall",
      u"Remove Fern " + product + u" and all of its components?",
      u"Removing Fern " + product + u". Please wait\u2026",
      u"Fern " + product + u" was removed.",
      u"Fern " + product + u" was removed; a restart finishes it.",
      u"The uninstall information of Fern " + product + u" is damaged.",
      u"%s is in use.",
  };
  auto W = [](const std::u16string& s) { return std::wstring(s.begin(), s.end()); };
  project_.uninstaller.recordDataAll.bytes = F::EncodeUninstallerData({F::EncodeUninstallerTexts(texts)});
  for (int i = 0; i < 60; ++i) AddFile("data\\file" + std::to_string(i) + ".dat", Mixed(2000, uint32_t(i)));
  Install();

  // No: the question was asked with the product's text, and nothing went.
  Seen no = RunInteractively(Uninstaller(), IDNO);
  EXPECT_EQ(no.question, W(texts[F::UninstallConfirm]));
  EXPECT_EQ(no.exitCode, kDeclined);
  EXPECT_FALSE(no.copied);
  EXPECT_TRUE(Exists(App(L"data\\file0.dat")));
  EXPECT_TRUE(EntryExists());

  // Yes: the copy removes under its progress window and says it is done.
  Seen yes = RunInteractively(Uninstaller(), IDYES);
  EXPECT_EQ(yes.question, W(texts[F::UninstallConfirm]));
  EXPECT_EQ(yes.exitCode, kRemoved);
  ASSERT_TRUE(yes.copied);
  EXPECT_EQ(yes.copyExitCode, kRemoved);
  EXPECT_EQ(yes.finalText, W(texts[F::UninstallDone]));
  EXPECT_EQ(yes.finalCaption, W(texts[F::UninstallTitle]));
  EXPECT_TRUE(yes.progressShown);
  EXPECT_EQ(yes.progressCaption, W(texts[F::UninstallTitle]));
  EXPECT_EQ(yes.progressText, W(texts[F::UninstallProgress]));
  EXPECT_GT(yes.progressMax, 60);
  EXPECT_EQ(yes.progressPos, yes.progressMax) << "every step done";
  EXPECT_FALSE(Exists(app_));
  EXPECT_FALSE(EntryExists());
}

}  // namespace
