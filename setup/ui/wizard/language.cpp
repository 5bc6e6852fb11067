// The language page: one radio button per language (1021 onwards, in the
// package's order, at most 16), each with the language's name. Choosing one
// makes it the current language at once: the page texts and the button
// captions change with it, the banner on the next page.
#include "base/runcontrol.h"
#include "base/sysapi.h"
#include "package/loader.h"
#include "package/messages.h"
#include "ui/wizard/pageparts.h"
#include "ui/wizard/pages.h"

namespace {

constexpr int kFirstLanguageButton = 1021;
constexpr int kLastLanguageButton = 1036;

unsigned LanguageButtonCount() {
  unsigned n = setupPackage.languageCount;
  return n > unsigned(kLastLanguageButton - kFirstLanguageButton + 1)
             ? unsigned(kLastLanguageButton - kFirstLanguageButton + 1)
             : n;
}

}  // namespace

INT_PTR CALLBACK LanguagePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      PageDialogProc(page, message, wParam, lParam);
      InitPageCommon(page, ButtonsAll);
      for (unsigned i = 0; i < LanguageButtonCount(); ++i) {
        qf::format::Utf16Text name = LanguageBlockOf(i).LanguageName();
        // Texts of the package are zero-terminated where they lie.
        if (name.bytes && !name.Empty())
          sysApi.SetDlgItemTextW(page, kFirstLanguageButton + int(i), reinterpret_cast<const wchar_t*>(name.bytes));
      }
      CheckRadioButton(page, kFirstLanguageButton, kLastLanguageButton,
                       kFirstLanguageButton + runControl.currentLanguage);
      FocusBarButton(ItemNext);
      return FALSE;
    }
    case WM_COMMAND: {
      int id = LOWORD(wParam);
      if (id < kFirstLanguageButton || id > kLastLanguageButton) break;
      for (unsigned i = 0; i < LanguageButtonCount(); ++i) {
        if (IsDlgButtonChecked(page, kFirstLanguageButton + int(i)) != BST_CHECKED) continue;
        if (int(i) != runControl.currentLanguage && SelectLanguage(i)) InitPageCommon(page, ButtonsAll);
        break;
      }
      return TRUE;
    }
  }
  return PageDialogProc(page, message, wParam, lParam);
}
