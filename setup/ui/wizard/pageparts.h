// Small pieces the page procedures share: the button bar's items and the
// focus on one of them, and whether a message has a text.
#pragma once
#include <windows.h>

// The button bar's item id (ItemBack, ItemNext, ItemCancel), or null.
HWND BarItem(int id);

// Puts the keyboard focus on a button of the bar.
void FocusBarButton(int id);

// Message group/index of the current language is not empty.
bool HasMessage(unsigned group, unsigned index);
