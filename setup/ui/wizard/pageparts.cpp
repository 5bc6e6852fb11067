// Pieces the page procedures share.
#include "ui/wizard/pageparts.h"

#include "package/messages.h"
#include "ui/wizard/frame.h"

// Each call looks the button up anew, so without a bar or item it yields null and the focus stays
// put.
HWND BarItem(int id) {
  return frameState.buttonBar ? GetDlgItem(frameState.buttonBar, id) : nullptr;
}

void FocusBarButton(int id) {
  if (HWND button = BarItem(id)) SetFocus(button);
}

bool HasMessage(unsigned group, unsigned index) {
  return GetMessageText(group, index)[0] != 0;
}
