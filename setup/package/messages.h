// Languages and messages: the lookup of message g/i in the current language,
// the two message-box helpers built on it, the choice of a language by the
// user's language, the switch to another language with its own install
// folder, and the default install folder of a language.
//
// The current language is runControl.currentLanguage (-1 before the first
// selection); workBuffers.InstallDir always holds its install folder.
#pragma once
#include <windows.h>

#include <cstdint>

#include "format/filetable.h"
#include "format/language.h"

// Message `index` of `group` in the current language. Never fails: a group
// outside 0..14, an absent group, an index past the group's count and a
// missing current language all give the empty text. The text lives in the
// loaded block and must not be changed.
const wchar_t* GetMessageText(unsigned group, unsigned index);

// Text `id` (format/extras.h) of the current language in the package's
// extras chunk, or null when the package has none: the caller then does what
// the package format alone says. The text lives in the loaded chunk.
const wchar_t* GetExtraText(uint16_t id);

// Entry field (format/extras.h ExtrasProductField) of what the extras chunk
// tells of the product, in place, or null.
const wchar_t* GetProductText(uint16_t field);

// Whether the package carries the extras chunk, which switches on what
// Quillfern Setup adds to the package format.
bool HasSetupExtras();

// The index that a project's id of a language or component stands for
// (list: format/extras.h ExtrasIdList), from the extras chunk; false when the
// package has no such id.
bool FindPackageId(uint16_t list, const char16_t* id, size_t length, uint16_t* index);

// The package carries the extras chunk and its settings switch undo on: a
// cancelled or failed installation is undone (install/undo.h).
bool PackageWantsUndo();

// A message box with caption message 7/0, owned by the page host window, or
// the main window when there is none, or nothing; style as given. Answers the
// box's result.
int ShowMessage(const wchar_t* text, UINT style);

// Asks message 7/question as a Yes/No question (an empty question counts as
// yes); when answered yes and notice is not 0, shows message 7/notice (when
// not empty) as information. Answers whether the question was answered yes.
bool ConfirmAndNotify(unsigned question, unsigned notice);

// The language for the user's language (GetUserDefaultLangID): the first
// language whose name lists it; 0 when none does. Cuts the #Lang= prefix and
// list off every language name that has one.
unsigned ChooseLanguageByUserLanguage();

// The same for a given language identifier.
unsigned ChooseLanguageForLangId(uint16_t langId);

// Makes language `index` the current one: the folder in InstallDir goes back
// to the language that was current, and the new language's folder comes into
// InstallDir. False, and nothing changes, for an index the package does not
// have.
bool SelectLanguage(unsigned index);

// The current language's block and file table (empty views before a
// language is selected; a language without file table has none).
qf::format::LanguageBlock CurrentLanguageBlock();
qf::format::FileTable CurrentFileTable();

// The default install folder of a language, left in InstallDir: its
// DefaultFolder, replaced by a remembered folder from the registry or an INI
// file when that names an existing folder (or a file in one), with
// "#parent#" taking the remembered folder's parent. block is a checked
// LanguageBlock.
void ComputeDefaultInstallDir(const qf::format::LanguageBlock& block);

// Gives every component of path (260 characters) the spelling it has on disk
// (case, and the long name for a short one). The drive part stays as written;
// when any component cannot be looked up the path is left unchanged.
void NormalizePathCase(wchar_t* path);
