// The restart prompt: caption 7/0, the question 6/8, the buttons 8/6 (restart
// now, 1) and 8/2 (later, 2). Escape and the close box send IDCANCEL, which
// is button 2, so they answer "later".
#include "ui/wizard/restartprompt.h"

#include "base/runcontrol.h"
#include "base/sysapi.h"
#include "package/messages.h"
#include "resources/resource_ids.h"
#include "ui/wizard/frame.h"
#include "ui/wizard/richtext.h"

namespace {

BOOL CALLBACK GiveFont(HWND child, LPARAM font) {
  sysApi.SendMessageW(child, WM_SETFONT, WPARAM(font), FALSE);
  return TRUE;
}

}  // namespace

INT_PTR CALLBACK RestartPromptProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      // A silent setup has no wizard font; the dialog keeps its own.
      if (frameState.wizardFont) EnumChildWindows(dialog, GiveFont, LPARAM(frameState.wizardFont));
      sysApi.SetWindowTextW(dialog, GetMessageText(7, 0));
      sysApi.SetDlgItemTextW(dialog, QF_IDC_RESTART_NOW, GetMessageText(8, 6));
      sysApi.SetDlgItemTextW(dialog, QF_IDC_RESTART_LATER, GetMessageText(8, 2));
      SetItemRichText(dialog, QF_IDC_RESTART_TEXT, GetMessageText(6, 8));
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == QF_IDC_RESTART_NOW || LOWORD(wParam) == QF_IDC_RESTART_LATER) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
      }
      break;
  }
  return HandleLinkNotify(dialog, message, wParam, lParam);
}

INT_PTR ShowRestartPrompt() {
  HWND owner = runControl.pageHostWindow ? runControl.pageHostWindow : runControl.mainWindow;
  return sysApi.DialogBoxParamW(runControl.hInstance, MAKEINTRESOURCEW(QF_IDD_RESTART), owner, RestartPromptProc,
                                0);
}
