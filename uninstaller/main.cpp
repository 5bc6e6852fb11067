// qfuninst.exe, the uninstaller that comes with Quillfern Setup. It reads the
// log appended to its own file and removes what the log lists.
//
// Exit codes: 0 removed (or, for the original of a temporary copy, the copy
// was started); 1 the user said No; 2 the log is damaged or unreadable,
// nothing removed; 3 removed, but some items are left for the next restart;
// 4 a file that must not be in use is, nothing removed.
#include <windows.h>

#include "base/installlog.h"
#include "cmdline.h"
#include "log.h"
#include "remove.h"
#include "selfcopy.h"
#include "text.h"
#include "ui.h"

using namespace qf::format;

namespace {

enum ExitCode : int {
  kRemoved = 0,
  kDeclined = 1,
  kDamaged = 2,
  kLeftForRestart = 3,
  kInUse = 4,
};

// System libraries come only from the system folder: the uninstaller lies in
// an install folder, its copy in the temporary folder.
void RestrictDllSearchPath() {
  using Call = BOOL(WINAPI*)(DWORD);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  FARPROC proc = kernel ? GetProcAddress(kernel, "SetDefaultDllDirectories") : nullptr;
  Call setDirectories;
  __builtin_memcpy(&setDirectories, &proc, sizeof proc);
  if (setDirectories) setDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

void ReportDamaged(const UninstallOptions& options, const UninstallerTexts& texts, const wchar_t* path) {
  if (options.silent) return;
  // The file first: the text itself does not name it.
  size_t capacity = Length(path) + Length(texts.text[UninstallDamaged]) + 3;
  auto* text = static_cast<wchar_t*>(Allocate(capacity * sizeof(wchar_t)));
  if (!text) return;
  Append(text, capacity, path);
  Append(text, capacity, L"\n\n");
  Append(text, capacity, texts.text[UninstallDamaged]);
  ShowMessage(texts, text, MB_ICONERROR, nullptr);
  Release(text);
}

// The removal's log, when /LOG asks for one: the file given, or "<folder>
// Uninstall <date time>.log" in the temporary folder, named after the install
// folder (with " (2)" and so on when that exists).
void StartRemovalLog(const UninstallOptions& options, const wchar_t* base, const wchar_t* uninstaller) {
  if (!options.log) return;
  bool opened = false;
  if (options.logPath[0]) {
    opened = OpenInstallLog(options.logPath);
  } else {
    wchar_t path[kPathChars];
    opened = OpenInstallLogInTemp(NameOf(base), L"Uninstall", path);
  }
  if (!opened) return;
  SYSTEMTIME now;
  GetLocalTime(&now);
  LogLine(L"Quillfern Setup uninstaller, %04u-%02u-%02u", now.wYear, now.wMonth, now.wDay);
  LogLine(L"Uninstaller: %s", uninstaller);
}

int Finish(int code) {
  LogLine(L"Exit code %d", code);
  CloseInstallLog();
  return code;
}

int Run() {
  RestrictDllSearchPath();
  // No system error boxes for a missing disk while paths are probed.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);

  UninstallOptions options;
  ParseCommandLine(GetCommandLineW(), options);
  wchar_t self[kPathChars];
  DWORD n = GetModuleFileNameW(nullptr, self, kPathChars);
  if (n == 0 || n >= kPathChars) return kDamaged;
  // The current folder stays out of the product's folders.
  wchar_t system[MAX_PATH];
  if (GetSystemDirectoryW(system, MAX_PATH)) SetCurrentDirectoryW(system);

  const wchar_t* logPath = options.copy ? options.original : self;
  UninstallerFile file;
  bool sound = LoadUninstallerFile(logPath, file);
  UninstallerTexts texts;
  LoadTexts(file, texts);
  if (!sound) {
    if (options.copy) LeaveCopyForRestart(self);
    ReportDamaged(options, texts, logPath);
    return kDamaged;
  }

  if (options.copy) {
    // The copy works only on a file that carries this very program, so the
    // argument cannot point it at the log of something else.
    UninstallerFile own;
    bool same = ReadWholeFile(self, own) &&
                (own.imageFound = UninstallerImageEnd(own.bytes, own.size, own.imageEnd)) &&
                SameProgramImage(own, file);
    ReleaseUninstallerFile(own);
    if (!same) {
      LeaveCopyForRestart(self);
      ReportDamaged(options, texts, logPath);
      return kDamaged;
    }
    WaitForOriginal(options.originalProcess, options.original);
  } else {
    if (!options.silent && !AskToRemove(texts)) return kDeclined;
  }

  bool selfForRestart = false;
  if (!options.copy && !options.inPlace) {
    if (StartTemporaryCopy(self, options)) return kRemoved;
    selfForRestart = true;  // no copy: removes in place and leaves its file to the restart
  }

  RemovalRun run;
  run.file = &file;
  run.uninstaller = logPath;
  if (!Copy(run.base, kPathChars, logPath) || !CutToParent(run.base)) return kDamaged;
  StartRemovalLog(options, run.base, logPath);

  wchar_t inUse[kPathChars];
  if (FindFileInUse(run, inUse)) {
    if (options.copy) LeaveCopyForRestart(self);
    if (!options.silent)
      if (wchar_t* text = FormatWith(texts.text[UninstallInUse], inUse)) {
        ShowMessage(texts, text, MB_ICONWARNING, nullptr);
        Release(text);
      }
    LogLine(L"In use, nothing removed: %s", inUse);
    return Finish(kInUse);
  }

  ProgressWindow progress;
  if (!options.silent) {
    OpenProgress(progress, texts, CountRemovalSteps(file));
    run.progress = &progress;
  }
  RemoveLoggedItems(run);
  RemoveUninstallEntries(logPath);
  AnnounceFontChange(run);
  if (options.copy)
    FinishAsCopy(run, logPath, self);
  else if (selfForRestart)
    LeaveSelfForRestart(run, self);
  if (run.progress) StepProgress(progress);

  if (!options.silent) {
    ShowMessage(texts, texts.text[run.leftForRestart ? UninstallDoneRestart : UninstallDone],
                MB_ICONINFORMATION, progress.window);
    CloseProgress(progress);
  }
  return Finish(run.leftForRestart ? kLeftForRestart : kRemoved);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  return Run();
}
