// What the install shares with the user interface above it: the cancel state
// (PageResult), the hooks through which a wait or a long step keeps the
// wizard answering, and the progress display. The install, the engine and
// the services reach the wizard only through this header; a silent run
// leaves the hooks empty.
#pragma once
#include <windows.h>

// The wizard's page result, which the install reads as its cancel state: the
// file steps test it after each decompression. The page framework sets it;
// 2 means that the user closed or cancelled.
enum PageResultValue : int {
  PageResultNone = 0,
  PageResultNext = 1,
  PageResultClose = 2,
  PageResultBack = 1045,
};
extern int PageResult;

// How often a loop of install steps looks at the message queue, in ms.
constexpr DWORD kMessageInterval = 50;

// The wizard's hooks: the one way in which what sits below the wizard reaches
// it. InstallWizardHooks fills in the pump, the current page and GoToPage at
// the start of a wizard run; the progress page puts its display here while it
// exists. A silent run leaves the table empty, and every caller does without
// a null entry (null pumpMessages: the thread's queue is drained here, so the
// main window keeps painting; null currentPageWindow: no page is disabled;
// null goToPage: the finishing step moves no page; null progress entries:
// nothing is shown).
struct RunWaitHooks {
  void (*pumpMessages)(bool blocking);           // the wizard's PumpMessages
  HWND (*currentPageWindow)();                   // the page being shown, or null
  void (*goToPage)(int type);                    // the wizard's GoToPage
  void (*setProgress)(unsigned percent);         // the progress display, percent 0..100
  void (*setProgressFile)(const wchar_t* path);  // the file being worked on
  // The progress page's banner subtitle and text: messages 5/subtitle and
  // 5/text of the current language; 0 leaves that one as it is.
  void (*setProgressTexts)(unsigned subtitle, unsigned text);
  // The progress page's text (control 1001) replaced by text, the file name
  // emptied.
  void (*setProgressStatus)(const wchar_t* text);
};
extern RunWaitHooks runWaitHooks;

// Both back to their start: no hooks, PageResultNone.
void ResetUiHooks();

// One round of the wizard's messages (runWaitHooks.pumpMessages); without the
// wizard the thread's queue is drained, and a quit message is posted again.
void PumpWizardMessages();

// The progress display (runWaitHooks); without one the calls do nothing.
// Shows percent (values above 100 count as 100).
void SetProgress(unsigned percent);
// Shows the file being worked on.
void SetProgressFile(const wchar_t* path);
// Shows messages 5/subtitle (banner) and 5/text (page) of the progress page;
// 0 leaves that one as it is.
void SetProgressTexts(unsigned subtitle, unsigned text);
// Shows text in place of the progress page's text; the file name goes.
void SetProgressStatus(const wchar_t* text);
