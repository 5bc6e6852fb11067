// The windows of qfuninst.exe: the question before anything is removed, the
// progress window while it removes, and the messages. In silent mode none of
// them is created (the callers check; the progress calls do nothing without
// a window).
#pragma once
#include <windows.h>

#include "log.h"

// Class of the progress window (the tests look for it).
inline constexpr wchar_t kProgressClass[] = L"QfUninstProgress";

// Yes/No question with the title and the confirm text; true for Yes.
bool AskToRemove(const UninstallerTexts& texts);
// A message box with the title; owner may be null.
void ShowMessage(const UninstallerTexts& texts, const wchar_t* text, UINT icon, HWND owner);

struct ProgressWindow {
  HWND window = nullptr;
  HWND bar = nullptr;
  unsigned total = 0;
  unsigned done = 0;
};
// Shows the window with the progress text and a bar over total steps.
void OpenProgress(ProgressWindow& p, const UninstallerTexts& texts, unsigned total);
// One step done; lets the window's messages through.
void StepProgress(ProgressWindow& p);
void CloseProgress(ProgressWindow& p);
