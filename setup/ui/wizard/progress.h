// The progress page's display: the bar and the percentage, the file being
// worked on, and the text while the installation is finished. The install
// reaches these through its progress hooks while the page exists; without a
// progress page they do nothing.
#pragma once
#include <windows.h>

// Remembers page and its progress bar (control 1009), sets the bar's range
// to 0..100 and hands the display to the install's progress hooks.
void InitProgress(HWND page);

// The percentage (values above 100 count as 100) into control 1010 as
// "42%" and into the bar.
void ShowProgress(unsigned percent);

// A file name into control 1008, shortened to 30 characters.
void ShowProgressFile(const wchar_t* path);

// Messages 5/subtitle into the banner's subtitle and 5/text into control
// 1001 (0 leaves that one), painted at once: the install may go on without
// pumping messages for a while.
void ShowProgressTexts(unsigned subtitle, unsigned text);
// Shows text in the page's text control and empties the file name
// (runWaitHooks.setProgressStatus).
void ShowProgressStatus(const wchar_t* text);

// Forgets the page and its bar, as at the start of the process (for tests).
void ResetProgressStateForTests();
