// The SetupHeader at load and the installed-product test.
#include "package/header.h"

#include "base/runcontrol.h"
#include "base/sysapi.h"
#include "format/header.h"

using namespace qf::format;

void FixUpPageLayouts() {
  SetupHeader header = PackageHeader();
  for (unsigned type = 0; type < kPageLayoutCount; ++type) {
    uint32_t offset = header.body ? header.PageLayoutOffset(type) : 0;
    setupPackage.pageLayouts[type] = offset ? header.body + offset : nullptr;
  }
}

void ApplySilentInstallRule() {
  uint8_t* body = setupPackage.header.data;
  if (!body || setupPackage.header.size < kSetupHeaderFixedSize) return;
  uint32_t flags = LoadU32(body + SetupHeaderOffset::Flags);
  // A second header replaces the first, so the one loaded last decides.
  runControl.silentMode = false;
  if (!(flags & HeaderFlags::SilentInstall)) return;
  if (startupOptions.forceWizard)
    StoreU32(body + SetupHeaderOffset::Flags, flags & ~uint32_t(HeaderFlags::SilentInstall));
  else
    runControl.silentMode = true;
}

// The registry root that an InstalledKeyRoot value names, or null for 0 and
// for values that are no predefined root.
static HKEY InstalledKeyRootKey(uint32_t root) {
  // Only the predefined roots: any other value would be taken as a handle of
  // whatever the process has open.
  if (root < 0x80000000u || root > 0x80000006u) return nullptr;
  return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(root));
}

bool IsProductInstalled() {
  SetupHeader header = PackageHeader();
  if (!header.body) return false;
  HKEY root = InstalledKeyRootKey(header.InstalledKeyRoot());
  Utf16Text path = header.InstalledKeyPath();
  // Without a key path there is no product key to look for (the root itself
  // always opens).
  if (!root || path.Empty()) return false;
  HKEY key = nullptr;
  if (sysApi.RegOpenKeyExW(root, reinterpret_cast<const wchar_t*>(path.bytes), 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}
