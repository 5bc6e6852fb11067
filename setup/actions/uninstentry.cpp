// The uninstall entry: where it goes by the system family and the language's
// flag, the stripping of an older machine entry, and its two values.
#include "actions/uninstentry.h"

#include "actions/uninstlog.h"
#include "base/runcontrol.h"
#include "base/sysapi.h"
#include "format/language.h"
#include "package/messages.h"

namespace LanguageFlags = qf::format::LanguageFlags;
namespace LanguageFlags2 = qf::format::LanguageFlags2;

// A registry key name has at most 255 characters.
constexpr size_t kProductNameChars = 255;
constexpr size_t kPrefixChars = 52;  // the length of kUninstallKeyPrefix

static_assert(kUninstallKeyPrefix[kPrefixChars - 1] == L'\\' && kUninstallKeyPrefix[kPrefixChars] == 0);

static DWORD TextBytes(const wchar_t* text) {
  DWORD n = 0;
  while (text[n]) ++n;
  return (n + 1) * sizeof(wchar_t);  // the terminator counts
}

void RegisterUninstallEntry() {
  if (!uninstallLog.UninstallerPath[0]) return;
  qf::format::LanguageBlock block = CurrentLanguageBlock();
  if (!block.body || !(block.LanguageFlags() & LanguageFlags::RegisterUninstallEntry)) return;
  qf::format::Utf16Text product = block.ProductName();
  if (product.Empty() || product.length > kProductNameChars) return;

  wchar_t key[kPrefixChars + kProductNameChars + 1];
  for (size_t i = 0; i < kPrefixChars; ++i) key[i] = kUninstallKeyPrefix[i];
  wchar_t* name = key + kPrefixChars;
  for (size_t i = 0; i < product.length; ++i) name[i] = wchar_t(product.At(i));
  name[product.length] = 0;

  HKEY target = HKEY_LOCAL_MACHINE;
  if (runControl.isNT && !(block.LanguageFlags2() & LanguageFlags2::UninstallEntryForMachine)) {
    // A per-user entry: an older entry of the product for the machine would
    // show the product twice, with the old command line.
    HKEY old;
    if (sysApi.RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_ALL_ACCESS, &old) == ERROR_SUCCESS) {
      sysApi.RegDeleteValueW(old, L"DisplayName");
      sysApi.RegDeleteValueW(old, L"UninstallString");
      RegCloseKey(old);
    }
    target = HKEY_CURRENT_USER;
  }

  HKEY entry;
  if (sysApi.RegCreateKeyExW(target, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &entry, nullptr) !=
          ERROR_SUCCESS &&
      sysApi.RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &entry,
                             nullptr) != ERROR_SUCCESS)
    return;

  // The command line quotes the path, so that a folder with spaces in its
  // name cannot make the system start a program named by the first words.
  wchar_t command[kPathChars + 2];
  size_t n = 0;
  command[n++] = L'"';
  for (const wchar_t* p = uninstallLog.UninstallerPath; *p; ++p) command[n++] = *p;
  command[n++] = L'"';
  command[n] = 0;

  sysApi.RegSetValueExW(entry, L"DisplayName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name),
                        TextBytes(name));
  sysApi.RegSetValueExW(entry, L"UninstallString", 0, REG_SZ, reinterpret_cast<const BYTE*>(command),
                        TextBytes(command));
  RegCloseKey(entry);
}
