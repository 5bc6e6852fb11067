// The install log's own lines (runlog.h).
#include "app/runlog.h"

#include <windows.h>

#include "app/commandwords.h"
#include "base/installlog.h"
#include "base/memory.h"
#include "base/pathtext.h"
#include "base/runcontrol.h"
#include "base/sysapi.h"
#include "engine/version.h"
#include "format/extras.h"
#include "package/messages.h"

namespace {

constexpr size_t kLogCommandChars = 1000;  // what one log line holds of the command line

#ifndef QF_VERSION_TEXT
#define QF_VERSION_TEXT L"(development)"
#endif

// The default log file: "<temp>\<product> Setup <date time>.log", and a
// number when that exists. False when none could be made.
bool OpenDefaultLog(wchar_t* path) {
  wchar_t product[96];
  qf::format::Utf16Text name = CurrentLanguageBlock().ProductName();
  size_t p = 0;
  for (size_t i = 0; name.bytes && i < name.length && p < 95; ++i) {
    wchar_t c = wchar_t(name.At(i));
    // Characters a file name cannot hold.
    if (c < 32 || c == L'<' || c == L'>' || c == L':' || c == L'"' || c == L'/' || c == L'\\' || c == L'|' ||
        c == L'?' || c == L'*')
      c = L'_';
    product[p++] = c;
  }
  product[p] = 0;
  return OpenInstallLogInTemp(product[0] ? product : L"Product", L"Setup", path);
}

// The command line for the log, with the values of /PASSWORD= hidden.
void HideSecrets(wchar_t* line) {
  static const wchar_t kWord[] = L"PASSWORD=";
  for (wchar_t* p = line; *p; ++p) {
    if ((*p != L'/' && *p != L'-') || (p > line && p[-1] != L' ' && p[-1] != L'\t' && p[-1] != L'"')) continue;
    size_t i = 0;
    while (kWord[i] && (p[1 + i] == kWord[i] || p[1 + i] == wchar_t(kWord[i] + 32))) ++i;
    if (kWord[i]) continue;
    wchar_t* v = p + 1 + i;
    const bool quoted = *v == L'"';
    if (quoted) ++v;
    for (; *v && (quoted ? *v != L'"' : (*v != L' ' && *v != L'\t')); ++v) *v = L'*';
    p = v - 1;
  }
}

}  // namespace

void StartInstallLog(const char16_t* arguments) {
  if (!commandWordsHold || !commandWords.log) return;
  wchar_t path[kPathChars];
  bool opened;
  if (commandWords.logPath[0]) {
    // Relative to the folder the setup was started in, which is still current.
    DWORD n = sysApi.GetFullPathNameW(AsWide(commandWords.logPath), kPathChars, path, nullptr);
    opened = n > 0 && n < DWORD(kPathChars) && OpenInstallLog(path);
    if (!opened) CopyText(path, AsWide(commandWords.logPath), kPathChars);
  } else {
    path[0] = 0;
    opened = OpenDefaultLog(path);
  }
  if (!opened) {
    if (!runControl.silentMode && !runControl.suppressMessageBoxes)
      if (const wchar_t* text = GetExtraText(qf::format::ExtraLogNotWritten); text && text[0])
        AskWithText(text, path, MB_ICONWARNING);
    return;
  }
  LogLine(L"Quillfern Setup %s", QF_VERSION_TEXT);
  SYSTEMTIME now;
  GetLocalTime(&now);
  LogLine(L"Started %04u-%02u-%02u", now.wYear, now.wMonth, now.wDay);
  wchar_t line[kLogCommandChars];
  CopyText(line, AsWide(arguments), kLogCommandChars);
  HideSecrets(line);
  LogLine(L"Command line: %s", line);
  if (commandWords.ignored[0]) LogLine(L"Options of other setup systems, ignored: %s", AsWide(commandWords.ignored));
  wchar_t language[128];
  qf::format::Utf16Text name = CurrentLanguageBlock().LanguageName();
  size_t n = name.bytes && name.length < 127 ? name.length : 0;
  for (size_t i = 0; i < n; ++i) language[i] = wchar_t(name.At(i));
  language[n] = 0;
  LogLine(L"Language: %s (%d)", language, runControl.currentLanguage);
  LogLine(L"Silent: %s", runControl.silentMode ? L"yes" : L"no");
}
