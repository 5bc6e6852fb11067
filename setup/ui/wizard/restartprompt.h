// The restart prompt that start-up shows after the wizard when files wait
// for the next restart: "restart now" or "later", from the program's own
// dialog 131.
#pragma once
#include <windows.h>

// The dialog procedure of the prompt.
INT_PTR CALLBACK RestartPromptProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Shows the prompt modally, owned by the page host window (or the main
// window, or nothing). Answers 1 for "restart now", 2 for "later" (also
// Escape and the close box), and 0 or -1 when the dialog cannot be shown.
INT_PTR ShowRestartPrompt();
