// The page procedures, one per page type, and the table that RunWizard takes
// them from. Each page lives in a file of its own under wizard/.
#pragma once
#include <windows.h>

#include "ui/wizard/wizard.h"

INT_PTR CALLBACK WelcomePageProc(HWND, UINT, WPARAM, LPARAM);      // textpages.cpp
INT_PTR CALLBACK InformationPageProc(HWND, UINT, WPARAM, LPARAM);  // textpages.cpp
INT_PTR CALLBACK LicencePageProc(HWND, UINT, WPARAM, LPARAM);      // licence.cpp
INT_PTR CALLBACK NoticePageProc(HWND, UINT, WPARAM, LPARAM);       // textpages.cpp
INT_PTR CALLBACK FolderPageProc(HWND, UINT, WPARAM, LPARAM);       // folder.cpp (types 3 and 14)
INT_PTR CALLBACK ReadyPageProc(HWND, UINT, WPARAM, LPARAM);        // ready.cpp
INT_PTR CALLBACK ProgressPageProc(HWND, UINT, WPARAM, LPARAM);     // progress.cpp
INT_PTR CALLBACK FinishPageProc(HWND, UINT, WPARAM, LPARAM);       // finish.cpp
INT_PTR CALLBACK LanguagePageProc(HWND, UINT, WPARAM, LPARAM);     // language.cpp
INT_PTR CALLBACK UserInfoPageProc(HWND, UINT, WPARAM, LPARAM);     // userinfo.cpp

// The procedure of every page type 0 to 14 (pagetable.cpp); CommonPageProc
// for the types without one.
extern const DLGPROC PageProcedureTable[15];
