// The finish page: the report of the outcome from resultCode, and after
// success the final options (the run button 1014 for the documents of the
// last run-list phase, the check box 1015 for starting its programs after
// the wizard) and the restart request of message 6/9. Only Cancel remains,
// as the default button, and it closes the wizard without a question.
#include "actions/runlist.h"
#include "base/installlog.h"
#include "base/memory.h"
#include "base/pathtext.h"
#include "base/runcontrol.h"
#include "base/sysapi.h"
#include "engine/extract.h"
#include "engine/plan.h"
#include "format/extras.h"
#include "install/driver.h"
#include "install/finish.h"
#include "package/loader.h"
#include "package/messages.h"
#include "ui/wizard/frame.h"
#include "ui/wizard/pageparts.h"
#include "ui/wizard/pages.h"
#include "ui/wizard/pagetext.h"
#include "ui/wizard/richtext.h"

namespace {

constexpr int kReport = 1000;    // the outcome
constexpr int kText1 = 1001;     // next to the run button; the note about moved files
constexpr int kText2 = 1002;     // below
constexpr int kText3 = 1003;     // emptied
constexpr int kRunButton = 1014;
constexpr int kCheckBox = 1015;

// The system's own text for an error number gets this many characters.
constexpr DWORD kSystemTextChars = 500;

// The rectangle of a page control in the page's client coordinates.
bool ControlRect(HWND page, int id, RECT* r) {
  HWND control = GetDlgItem(page, id);
  if (!control || !GetWindowRect(control, r)) return false;
  MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(r), 2);
  return true;
}

// A record that could not be put in place (its failure may not have ended
// the installation).
bool AnyFileNotReplaced() {
  qf::format::FileTable table = CurrentFileTable();
  qf::format::FileRecord record = table.First();
  for (uint32_t i = 0; i < table.Count(); ++i, record = qf::format::FileTable::Next(record))
    if (RecordInstallState(record) == StateReplaceFailed) return true;
  return false;
}

// Only Cancel stays: Back and Next go, and Cancel becomes the default button,
// so that Enter closes the wizard.
void LeaveOnlyClose() {
  const int hidden[] = {ItemBack, ItemNext};
  for (int id : hidden)
    if (HWND button = BarItem(id)) {
      ShowWindow(button, SW_HIDE);
      sysApi.SendMessageW(button, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    }
  if (HWND cancel = BarItem(ItemCancel)) {
    sysApi.SendMessageW(cancel, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    sysApi.SendMessageW(GetParent(cancel), DM_SETDEFID, ItemCancel, 0);
  }
}

void ShowSuccess(HWND page) {
  FinishFacts facts{};
  facts.languageFlags = CurrentLanguageBlock().LanguageFlags();
  facts.restartState = runControl.restartState;
  facts.runCaption = HasMessage(PageFinish, 6);
  facts.checkBoxCaption = HasMessage(PageFinish, 7);
  facts.runButtonText = HasMessage(PageFinish, 3);
  facts.filesMovedAside = extractState.filesMovedAside;
  facts.movedAsideText = HasMessage(PageFinish, 10);
  FinishOptions options = DecideFinishOptions(facts);

  if (HWND run = GetDlgItem(page, kRunButton); run && options.runButton) {
    sysApi.SetWindowTextW(run, GetMessageText(PageFinish, 6));
    ShowWindow(run, SW_SHOW);
  }
  if (HWND check = GetDlgItem(page, kCheckBox); check && options.checkBox) {
    sysApi.SetWindowTextW(check, GetMessageText(PageFinish, 7));
    ShowWindow(check, SW_SHOW);
    RECT runRect, checkRect;
    if (options.checkBoxMovesUp) {
      if (ControlRect(page, kRunButton, &runRect) && ControlRect(page, kCheckBox, &checkRect))
        SetWindowPos(check, nullptr, checkRect.left, runRect.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      SetItemRichText(page, kText1, GetMessageText(PageFinish, 4));
      SetItemRichText(page, kText2, L"");
    }
  }
  if (options.movedAsideNote) SetItemRichText(page, kText1, GetMessageText(PageFinish, 10));
  SetItemRichText(page, kText3, L"");
  RunPhase(Phase2, RunProgramsAndDocuments, true);
}

// With an install log, a failure's report ends with a link that opens it.
void AddLogLink(wchar_t* report, size_t capacity) {
  const wchar_t* text = GetExtraText(qf::format::ExtraOpenLog);
  if (!InstallLogOpen() || !text || !text[0]) return;
  // The failure is in the file when the link opens it.
  LogInstallOutcome();
  FlushInstallLog();
  size_t length = Length(report);
  const size_t kept = length;
  if (!AppendText(report, capacity, &length, L"\r\n\r\n<link=") ||
      !AppendText(report, capacity, &length, installLog.path) || !AppendText(report, capacity, &length, L">") ||
      !AppendText(report, capacity, &length, text) || !AppendText(report, capacity, &length, L"</link>"))
    report[kept] = 0;
}

void ShowFailure(HWND page) {
  RECT report, below;
  if (ControlRect(page, kReport, &report) && ControlRect(page, kText2, &below))
    SetWindowPos(GetDlgItem(page, kReport), nullptr, 0, 0, report.right - report.left, below.bottom - report.top,
                 SWP_NOMOVE | SWP_NOZORDER);
  const int hidden[] = {kText1, kText2};
  for (int id : hidden)
    if (HWND control = GetDlgItem(page, id)) ShowWindow(control, SW_HIDE);

  const int code = runControl.resultCode;
  if (code == 15) {
    SetItemRichText(page, kReport, GetMessageText(7, 15));
  } else {
    wchar_t systemText[kSystemTextChars + 1];
    systemText[0] = 0;
    if (code == 1000 &&
        !sysApi.FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                               runControl.systemError, 0, systemText, kSystemTextChars, nullptr))
      systemText[0] = 0;
    FailureFacts facts{};
    facts.resultCode = code;
    facts.errorFile = workBuffers.currentFileName ? AsText(workBuffers.currentFileName) : u"";
    facts.message = code == 1000 ? nullptr : AsText(GetMessageText(7, unsigned(code)));
    facts.systemText = AsText(systemText);
    facts.detailCode = runControl.detailCode;
    wchar_t reason[kPageTextChars];
    BuildFailureReason(AsText(reason), kPageTextChars, facts);
    wchar_t report[kPageTextChars];
    FormatWithText(AsText(report), kPageTextChars, AsText(GetMessageText(PageFinish, 5)), AsText(reason));
    AddLogLink(report, kPageTextChars);
    SetItemRichText(page, kReport, report);
  }
  runControl.setupAborted = true;
}

}  // namespace

INT_PTR CALLBACK FinishPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      PageDialogProc(page, message, wParam, lParam);
      // Any text in 6/9 asks for a restart after success; a failure asks for none.
      if (HasMessage(PageFinish, 9)) runControl.restartState = RestartNeeded;
      if (runControl.resultCode != 0) runControl.restartState = RestartNotNeeded;
      InitPageCommon(page, ButtonCancel | CancelWithoutQuestion);
      LeaveOnlyClose();
      SetItemRichText(page, kText3, L"");
      if (HWND run = GetDlgItem(page, kRunButton)) ShowWindow(run, SW_HIDE);
      if (HWND check = GetDlgItem(page, kCheckBox)) {
        CheckDlgButton(page, kCheckBox, startupOptions.launchAfterSetup ? BST_CHECKED : BST_UNCHECKED);
        ShowWindow(check, SW_HIDE);
      }
      if (runControl.resultCode == 0 && AnyFileNotReplaced()) runControl.resultCode = 22;
      if (runControl.resultCode == 0) {
        ShowSuccess(page);
      } else {
        ShowFailure(page);
        // Our packages title the page after the outcome; the title 6/0 stands otherwise.
        const uint16_t title = runControl.resultCode == 15 ? qf::format::ExtraCancelledTitle
                                                           : qf::format::ExtraFailureTitle;
        if (const wchar_t* text = GetExtraText(title)) ShowBannerTitle(text);
      }
      FocusBarButton(ItemCancel);
      return FALSE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case ItemNext:
        case ItemCancel:
          PageResult = PageResultClose;
          return VetoCommand(page);
        case kRunButton:
          RunPhase(Phase4, RunDocumentsOnly, true);
          return VetoCommand(page);
        case kCheckBox:
          startupOptions.launchAfterSetup = IsDlgButtonChecked(page, kCheckBox) == BST_CHECKED;
          return VetoCommand(page);
      }
      break;
  }
  return PageDialogProc(page, message, wParam, lParam);
}
