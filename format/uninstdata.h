// What qfuninst.exe, the uninstaller that comes with Quillfern Setup, reads
// from the chunks the uninstall log carries without interpreting them:
//
//   - its own data stream (the uninstaller record's data, one per language):
//       UninstallerTextsId   the texts it shows, in the setup's language;
//   - a language's UninstallData body (copied into each log group):
//       RemoveRegistryKeyId    a registry key to delete with everything below it,
//       RemoveRegistryValueId  one value to delete,
//       RemoveFilesId          files matching a mask in one folder.
//
// Chunks of other ids are skipped, so an uninstaller of a later version can
// add kinds. Texts inside the bodies are LogStrings (uninstlog.h).
#pragma once
#include <cstddef>
#include <cstdint>

#include "format/bytes.h"
#include "format/uninstlog.h"

namespace qf::format {

enum UninstallerChunkId : uint16_t {
  UninstallerTextsId = 0x1301,     // body: u32 count, then count LogStrings (UninstallerText order)
  RemoveRegistryKeyId = 0x1311,    // body: u32 root, LogString key path
  RemoveRegistryValueId = 0x1312,  // body: u32 root, LogString key path, LogString value name
  RemoveFilesId = 0x1313,          // body: LogString folder, LogString mask
};

// The texts of UninstallerTextsId, in their stored order. The builder puts the
// product name in; the uninstaller shows them as they stand.
enum UninstallerText : uint32_t {
  UninstallTitle = 0,           // caption of its windows: "Fernpad Uninstall"
  UninstallConfirm = 1,         // the question before anything is removed
  UninstallProgress = 2,        // shown while it removes
  UninstallDone = 3,            // everything was removed
  UninstallDoneRestart = 4,     // removed, but some items go at the next restart
  UninstallDamaged = 5,         // its log cannot be read; nothing was removed
  UninstallInUse = 6,           // a file that must not be in use is ("%s" = the file); nothing was removed
  UninstallTextCount = 7,
};

// Registry roots as stored: the predefined HKEY values of Windows.
enum UninstallRegistryRoot : uint32_t {
  UninstallRootClasses = 0x80000000,      // HKEY_CLASSES_ROOT
  UninstallRootCurrentUser = 0x80000001,  // HKEY_CURRENT_USER
  UninstallRootMachine = 0x80000002,      // HKEY_LOCAL_MACHINE
  UninstallRootUsers = 0x80000003,        // HKEY_USERS
};
bool IsUninstallRegistryRoot(uint32_t root);

// A RemoveRegistryKeyId or RemoveRegistryValueId body.
struct RemoveRegistryView {
  uint32_t root = 0;        // UninstallRegistryRoot
  LogStringView key;        // path below the root, no leading or trailing backslash
  LogStringView valueName;  // RemoveRegistryValueId only; empty = the key's default value
};
// A RemoveFilesId body.
struct RemoveFilesView {
  LogStringView folder;  // "." or ".\sub" below the uninstaller's folder, else an absolute folder
  LogStringView mask;    // file name with * and ? wildcards, no backslash
};

// Faults of these bodies (compare Validation::fault with these).
namespace UninstallDataFault {
inline constexpr char BadTexts[] = "uninstaller texts are cut short or have bytes after them";
inline constexpr char BadRegistry[] = "registry removal item is cut short, has bytes after it or an unknown root";
inline constexpr char UnsafeKey[] = "registry removal item names a key with fewer than two levels";
inline constexpr char BadFiles[] = "file removal item is cut short or has bytes after it";
inline constexpr char UnsafeMask[] = "file removal item has a mask with a backslash or colon, or a folder with a .. level";
}  // namespace UninstallDataFault

// Each reader checks the whole body; the views point into it.
Validation ReadUninstallerText(const uint8_t* body, size_t size, uint32_t which, LogStringView& out);
Validation ReadRemoveRegistry(uint16_t id, const uint8_t* body, size_t size, RemoveRegistryView& out);
Validation ReadRemoveFiles(const uint8_t* body, size_t size, RemoveFilesView& out);

}  // namespace qf::format
