// The wizard's page framework: the page types and the page sequence of the
// current language, the wizard state, the navigation loop with its rules
// around the finish page, the behaviour every page shares, the button state,
// the cancel question, and the message pump that also drives the install
// steps while the progress page is shown.
//
// The wizard is the top of the runtime: it calls the engine and the actions,
// which reach it back only through runWaitHooks (actions/runlist.h), filled in
// by InstallWizardHooks and left empty in a silent run. PageResult (the
// navigation result, which the install reads as its cancel state) stays in
// engine/driver.h.
#pragma once
#include <windows.h>

#include <cstdint>

#include "format/container.h"
#include "format/language.h"

// Page types (the byte values of a PageSequence).
enum PageType : int {
  PageWelcome = 0,
  PageInformation = 1,
  PageLicence = 2,
  PageFolder = 3,
  PageReady = 4,
  PageProgress = 5,
  PageFinish = 6,
  PageLanguageChoice = 10,
  PageUserInfo = 12,
  PageNotice = 13,
  PageFolderAndComponents = 14,
};

// The end of a PageSequence, and the fixedPage value of a package without one.
using qf::format::kNoFixedPage;
using qf::format::kPageSequenceEnd;

// buttonState bits (SetButtons), and the button numbers of SetButtonCaption.
enum ButtonBits : uint32_t {
  ButtonBack = 0x1,
  ButtonNext = 0x2,
  ButtonCancel = 0x4,
  ButtonsAll = 0x7,
  CancelWithoutQuestion = 0x100,
};

// Identifiers with a fixed meaning: the button bar's items, the banner's two
// texts, and the standard texts of every page.
enum FrameItemId : int {
  ItemNext = 1,
  ItemCancel = 2,
  ItemBack = 1045,
  ItemBannerTitle = 1046,
  ItemBannerSubtitle = 1047,
  ItemPageText0 = 1000,  // 1000 to 1003 take the page's messages t/2 to t/5
};

// The wizard's process-wide state.
struct WizardState {
  int currentPageType;  // type of the page shown; -1 once the wizard has ended
  int pageIndex;        // position in the PageSequence
  uint32_t buttonState; // ButtonBits
  HWND currentPage;     // the page being shown, or null
};
extern WizardState wizardState;

// Back to the start (tests, and before RunWizard).
void ResetWizardState();

// Fills runWaitHooks with the wizard's pump, current page, GoToPage and the
// progress display. Called once at start-up of a wizard run.
void InstallWizardHooks();

// Shows the pages until the wizard ends.
void RunWizard();

// Shows the page of currentPageType with the given page procedure and runs
// the message loop (and the install steps while packageOpen) until
// PageResult is set; destroys the page and answers PageResult.
int ShowPage(DLGPROC procedure);

// The wizard's message pump.
void PumpMessages(bool blocking);

// The common page procedure: every page procedure hands the messages it does
// not handle itself to it; at WM_INITDIALOG a page procedure calls it first
// and then InitPageCommon.
INT_PTR CALLBACK PageDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// The procedure of a page type without a procedure of its own (types 7, 8, 9,
// 11): PageDialogProc, with InitPageCommon(page, ButtonsAll) at WM_INITDIALOG.
INT_PTR CALLBACK CommonPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// Captions, standard texts and button state of a new page.
void InitPageCommon(HWND page, uint32_t buttons);

void SetButtons(uint32_t bits);
// button: ButtonBack, ButtonNext or ButtonCancel; the caption is message 8/index.
void SetButtonCaption(uint32_t button, int index);

// Jumps forward to the first page of that type in the sequence.
void GoToPage(int type);

// A page procedure's answer to a command the button bar forwarded to it:
// DWLP_MSGRESULT 1 and TRUE, so that the bar does not act on it.
INT_PTR VetoCommand(HWND page);

// The PageSequence byte at position index of the current language
// (kPageSequenceEnd past its end).
uint8_t PageSequenceAt(int index);
