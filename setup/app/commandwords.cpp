// The command line's option words at start-up.
#include "app/commandwords.h"

#include <windows.h>

#include "base/memory.h"
#include "base/pathtext.h"
#include "base/runcontrol.h"
#include "base/sysapi.h"
#include "engine/plan.h"
#include "engine/version.h"
#include "format/components.h"
#include "format/extras.h"
#include "package/loader.h"
#include "package/messages.h"

CommandWords commandWords;
bool commandWordsHold;

namespace {

// This program's own path, the package file when no reading names another.
void OwnPath(wchar_t* out) {
  DWORD n = sysApi.GetModuleFileNameW(nullptr, out, kPathChars);
  if (n >= DWORD(kPathChars)) n = 0;
  out[n] = 0;
}

// A wrong option or value: named in a message unless silent (or without
// message boxes), and the run ends with the command line's exit code.
bool RefuseCommandLine(const char16_t* what) {
  runControl.resultCode = kBadCommandLineExit;
  if (!runControl.silentMode && !runControl.suppressMessageBoxes) {
    const wchar_t* text = GetExtraText(qf::format::ExtraBadCommandLine);
    if (text && text[0]) AskWithText(text, AsWide(what), MB_ICONERROR);
  }
  return false;
}

// "/NAME=value" into out, for the message of a value the package lacks.
void NameValue(char16_t* out, const char* name, const char16_t* value, size_t length) {
  size_t n = 0;
  for (; *name && n < kCommandWordChars - 1; ++name) out[n++] = char16_t(*name);
  for (size_t i = 0; i < length && n < kCommandWordChars - 1; ++i) out[n++] = value[i];
  out[n] = 0;
}

// /LANG=id: the project's id, or a Windows language id (0x0407, 1031).
bool FindLanguage(const char16_t* id, uint16_t* index) {
  size_t length = 0;
  while (id[length]) ++length;
  if (FindPackageId(qf::format::ExtrasLanguageIds, id, length, index)) return true;
  // A number, in hexadecimal after 0x or in decimal, as four hexadecimal digits.
  const bool hex = length > 2 && id[0] == u'0' && (id[1] == u'x' || id[1] == u'X');
  uint32_t value = 0;
  size_t i = hex ? 2 : 0;
  if (i == length) return false;
  for (; i < length; ++i) {
    char16_t c = id[i];
    unsigned digit;
    if (c >= u'0' && c <= u'9')
      digit = unsigned(c - u'0');
    else if (hex && (c | 0x20) >= u'a' && (c | 0x20) <= u'f')
      digit = unsigned((c | 0x20) - u'a' + 10);
    else
      return false;
    value = value * (hex ? 16 : 10) + digit;
    if (value > 0xFFFF) return false;
  }
  char16_t text[7] = {u'0', u'x'};
  for (int d = 0; d < 4; ++d) text[2 + d] = u"0123456789ABCDEF"[(value >> (12 - 4 * d)) & 0xF];
  text[6] = 0;
  return FindPackageId(qf::format::ExtrasLanguageIds, text, 6, index);
}

// /COMPONENTS=id,id: exactly these are chosen in every language's tree, the
// others not; the tree's own rules then decide what is installed. An empty
// list chooses none.
bool ChooseComponents(const char16_t* list) {
  uint8_t chosen[8192] = {};  // one bit per component index
  const char16_t* start;
  size_t length;
  for (const char16_t* p = list; (p = NextListItem(p, &start, &length));) {
    uint16_t index = 0;
    if (!FindPackageId(qf::format::ExtrasComponentIds, start, length, &index) || index == 0) {
      char16_t what[kCommandWordChars];
      NameValue(what, "/COMPONENTS=", start, length);
      return RefuseCommandLine(what);
    }
    chosen[index / 8] = uint8_t(chosen[index / 8] | (1u << (index % 8)));
  }
  for (unsigned l = 0; l < setupPackage.languageCount; ++l) {
    const LanguageSlot& slot = setupPackage.languages[l];
    if (!slot.componentTree.data || !slot.componentIndex) continue;
    qf::format::ComponentTreeRef tree{slot.componentTree.data, slot.componentIndex, slot.componentCount};
    for (uint16_t i = 1; i < tree.count; ++i) {
      uint16_t flags = uint16_t(tree.Flags(i) & ~qf::format::ComponentChosen);
      if (chosen[i / 8] & (1u << (i % 8))) flags = uint16_t(flags | qf::format::ComponentChosen);
      tree.SetFlags(i, flags);
    }
    qf::format::ComputeEffective(tree, 0);
  }
  return true;
}

}  // namespace

void ResetCommandWords() {
  commandWords = CommandWords{};
  commandWordsHold = false;
}

bool ReadCommandLine(const char16_t* arguments) {
  ParseCommandLine(arguments, &startupOptions);
  ParseCommandWords(arguments, &commandWords);
  commandWordsHold = false;
  wchar_t own[kPathChars];
  OwnPath(own);
  return HasOwnWords(commandWords) || !SameLetters(startupOptions, commandWords, AsText(own));
}

void DecideCommandReading(bool (*loadPackage)(), void (*freePackage)()) {
  wchar_t* packagePath = workBuffers.packagePath;
  wchar_t letters[kPathChars];
  CopyText(letters, packagePath, kPathChars);
  const StartupOptions byLetters = startupOptions;

  if (commandWords.packageGiven)
    CopyText(packagePath, AsWide(commandWords.packagePath), kPathChars);
  else
    OwnPath(packagePath);
  startupOptions = commandWords.letters;
  startupOptions.packagePath = byLetters.packagePath;
  const bool loaded = loadPackage();
  if (loaded && HasSetupExtras()) {
    commandWordsHold = true;
    return;
  }
  // A package of the format alone reads the letters; a load that failed on
  // the same file would only fail again.
  const bool sameFile = StartsWithNoCase(letters, packagePath) && Length(letters) == Length(packagePath);
  startupOptions = byLetters;
  CopyText(packagePath, letters, kPathChars);
  if (loaded || !sameFile) freePackage();
}

bool TakeCommandWords() {
  if (!commandWordsHold) return true;
  CommandWords& w = commandWords;
  if (w.silent) runControl.silentMode = true;
  runControl.suppressMessageBoxes = w.suppressBoxes && runControl.silentMode;
  runControl.noRestart = w.noRestart;

  if (w.languageGiven) {
    uint16_t index = 0;
    if (!FindLanguage(w.language, &index) || !SelectLanguage(index)) {
      char16_t what[kCommandWordChars];
      size_t n = 0;
      while (w.language[n]) ++n;
      NameValue(what, "/LANG=", w.language, n);
      return RefuseCommandLine(what);
    }
  }
  if (w.bad) return RefuseCommandLine(w.badOption);
  if (w.help) {
    runControl.resultCode = 0;
    const wchar_t* text = GetExtraText(qf::format::ExtraCommandHelp);
    if (text && text[0] && !runControl.suppressMessageBoxes) ShowMessage(text, MB_ICONINFORMATION);
    return false;
  }
  if (w.folderGiven) {
    // Every language's folder: a change of language keeps the one given.
    for (unsigned l = 0; l < setupPackage.languageCount; ++l)
      if (wchar_t* folder = setupPackage.languages[l].folder) CopyText(folder, AsWide(w.folder), kPathChars);
    CopyText(workBuffers.InstallDir, AsWide(w.folder), kPathChars);
  }
  if (w.componentsGiven && !ChooseComponents(w.components)) return false;
  return true;
}

void ForwardedWords(wchar_t* out, size_t capacity) {
  size_t length = 0;
  if (!out || capacity == 0) return;
  out[0] = 0;
  if (!commandWordsHold) return;
  const CommandWords& w = commandWords;
  auto add = [&](const wchar_t* text) { return AppendText(out, capacity, &length, text); };
  auto word = [&](const wchar_t* name, const char16_t* value, bool quoted) {
    return add(length ? L" " : L"") && add(name) && (!quoted || add(L"\"")) && add(AsWide(value)) &&
           (!quoted || add(L"\""));
  };
  const bool ok = (!w.silent || word(L"/SILENT", u"", false)) &&
                  (!w.suppressBoxes || word(L"/SUPPRESSMSGBOXES", u"", false)) &&
                  (!w.noRestart || word(L"/NORESTART", u"", false)) &&
                  (!w.languageGiven || word(L"/LANG=", w.language, false)) &&
                  (!w.componentsGiven || word(L"/COMPONENTS=", w.components, true)) &&
                  (!w.log || (w.logPath[0] ? word(L"/LOG=", w.logPath, true) : word(L"/LOG", u"", false))) &&
                  (!w.folderGiven || word(L"/D=", w.folder, false));
  // A line that does not fit is not passed on in part.
  if (!ok) out[0] = 0;
}
