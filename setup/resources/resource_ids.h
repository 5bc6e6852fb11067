// Identifiers of the resources that qfsetup.exe carries. Plain #defines, so
// that windres and the runtime's C++ read the same file.
#pragma once

// Dialog templates. Every frame window is placed in pixels at run time, so
// the sizes in the templates do not matter, except for the restart prompt.
#define QF_IDD_CHILD 112         // empty visible child dialog: page host, button bar, pages
#define QF_IDD_POPUP_HOST 113    // empty pop-up with caption: page host over the full-screen backdrop
#define QF_IDD_RESTART 131       // the restart prompt
#define QF_IDD_HIDDEN_CHILD 132  // empty hidden child dialog: banner, left panel

// Controls of the restart prompt.
#define QF_IDC_RESTART_NOW 1      // restart now (the prompt ends with 1)
#define QF_IDC_RESTART_LATER 2    // restart later (the prompt ends with 2)
#define QF_IDC_RESTART_TEXT 1000  // the question text

// The six 16 x 16 pictures of the component tree, magenta transparent.
#define QF_IDB_TREE_PICTURES 158
#define QF_TREE_PICTURE_SIZE 16               // width and height of one picture, pixels
#define QF_TREE_PICTURE_TRANSPARENT 0xFF00FF  // COLORREF of the transparent colour

// The program icon.
#define QF_IDI_SETUP 800
