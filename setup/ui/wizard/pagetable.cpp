// The page procedure of every page type.
#include "ui/wizard/pages.h"

const DLGPROC PageProcedureTable[15] = {
    WelcomePageProc,      // 0
    InformationPageProc,  // 1
    LicencePageProc,      // 2
    FolderPageProc,       // 3
    ReadyPageProc,        // 4
    ProgressPageProc,     // 5
    FinishPageProc,       // 6
    CommonPageProc,       // 7
    CommonPageProc,       // 8
    CommonPageProc,       // 9
    LanguagePageProc,     // 10
    CommonPageProc,       // 11
    UserInfoPageProc,     // 12
    NoticePageProc,       // 13
    FolderPageProc,       // 14: the folder page with a one-line disk text
};
