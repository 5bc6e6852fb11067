// The uninstall entry: where it goes by the system family and the language's
// flag, the stripping of an older machine entry, its two values, and with
// the extras chunk what deployment tools and the control panel read too.
#include "actions/uninstentry.h"

#include "actions/uninstlog.h"
#include "base/runcontrol.h"
#include "base/sysapi.h"
#include "format/extras.h"
#include "format/language.h"
#include "package/messages.h"

namespace LanguageFlags = qf::format::LanguageFlags;
namespace LanguageFlags2 = qf::format::LanguageFlags2;

// A registry key name has at most 255 characters.
constexpr size_t kProductNameChars = 255;
constexpr size_t kPrefixChars = 52;  // the length of kUninstallKeyPrefix

static_assert(kUninstallKeyPrefix[kPrefixChars - 1] == L'\\' && kUninstallKeyPrefix[kPrefixChars] == 0);

// The values an entry may hold: the two of every package, then what the
// extras chunk adds.
static const wchar_t* const kEntryValues[] = {
    L"DisplayName",     L"UninstallString", L"QuietUninstallString", L"DisplayIcon", L"InstallLocation",
    L"DisplayVersion",  L"Publisher",       L"URLInfoAbout",         L"HelpLink",    L"Comments",
    L"NoModify",        L"NoRepair"};

static DWORD TextBytes(const wchar_t* text) {
  DWORD n = 0;
  while (text[n]) ++n;
  return (n + 1) * sizeof(wchar_t);  // the terminator counts
}

// With the extras chunk the entry also has the quiet command, the icon, the
// folder, what the project tells of the product, and no modify or repair
// buttons (the uninstaller offers neither). command is the quoted uninstaller.
static void WriteProductValues(HKEY entry, const wchar_t* command) {
  auto text = [entry](const wchar_t* name, const wchar_t* value) {
    if (value && value[0])
      sysApi.RegSetValueExW(entry, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), TextBytes(value));
  };
  wchar_t quiet[kPathChars + 6];
  size_t n = 0;
  for (const wchar_t* p = command; *p; ++p) quiet[n++] = *p;
  for (const wchar_t* p = L" /S"; *p; ++p) quiet[n++] = *p;
  quiet[n] = 0;
  text(L"QuietUninstallString", quiet);
  text(L"DisplayIcon", uninstallLog.UninstallerPath);
  if (const wchar_t* folder = workBuffers.InstallDir) {
    wchar_t location[kPathChars];
    size_t length = 0;
    while (folder[length] && length < kPathChars - 1) {
      location[length] = folder[length];
      ++length;
    }
    // No trailing backslash, except at a drive's root.
    if (length > 3 && location[length - 1] == L'\\') --length;
    location[length] = 0;
    text(L"InstallLocation", location);
  }
  using namespace qf::format;
  text(L"DisplayVersion", GetProductText(ProductVersion));
  text(L"Publisher", GetProductText(ProductPublisher));
  text(L"URLInfoAbout", GetProductText(ProductUrl));
  text(L"HelpLink", GetProductText(ProductSupportUrl));
  text(L"Comments", GetProductText(ProductDescription));
  const DWORD one = 1;
  sysApi.RegSetValueExW(entry, L"NoModify", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
  sysApi.RegSetValueExW(entry, L"NoRepair", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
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
      // The two values of every package; with the extras chunk the others it writes too.
      const size_t strip = HasSetupExtras() ? sizeof kEntryValues / sizeof kEntryValues[0] : 2;
      for (size_t i = 0; i < strip; ++i) sysApi.RegDeleteValueW(old, kEntryValues[i]);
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
  if (HasSetupExtras()) WriteProductValues(entry, command);
  RegCloseKey(entry);
}
