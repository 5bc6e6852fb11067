// The uninstaller record of an installation: naming the uninstaller file
// while its record is extracted, with the append-mode check.
#include "services/uninstrecord.h"

#include "base/fileutil.h"
#include "base/memory.h"
#include "base/runcontrol.h"
#include "format/container.h"
#include "format/uninstlog.h"
#include "package/messages.h"

UninstallLogState uninstallLog;

void ResetUninstallLogState() {
  uninstallLog = UninstallLogState{};
}

bool IsCompletedUninstaller(const wchar_t* path) {
  HANDLE file = OpenFile(path, GENERIC_READ);
  if (file == INVALID_HANDLE_VALUE) return false;
  uint8_t last[qf::format::kChunkHeaderSize];
  bool completed =
      GetFileLength(file) >= int64_t(sizeof(last)) && SeekFileFromEnd(file, -int64_t(sizeof(last))) >= 0 &&
      ReadFileExact(file, last, sizeof(last)) == FileOk && qf::format::IsCompletedLogTrailer(last);
  CloseFile(file);
  return completed;
}

bool PrepareUninstallerRecord(const wchar_t* mainPath) {
  ResetUninstallLogState();
  size_t n = Length(mainPath);
  // A cut path would name another file.
  if (n == 0 || n >= kPathChars) return false;
  size_t folder = 0;
  for (size_t i = 0; i < n; ++i) {
    uninstallLog.UninstallerPath[i] = mainPath[i];
    if (mainPath[i] == L'\\') folder = i + 1;
  }
  for (size_t i = 0; i < folder; ++i) uninstallLog.UninstallerFolder[i] = mainPath[i];

  qf::format::LanguageBlock block = CurrentLanguageBlock();
  if (!block.body || !(block.LanguageFlags() & qf::format::LanguageFlags::AppendToUninstaller)) return false;
  if (IsCompletedUninstaller(mainPath)) return true;
  // Nothing complete to append to: the record is installed as it stands,
  // but this installation writes no log and registers no entry.
  uninstallLog.UninstallerPath[0] = 0;
  return false;
}
