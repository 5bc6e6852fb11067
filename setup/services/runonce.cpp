// RunOnce values for the next log-on.
#include "services/runonce.h"

#include "base/sysapi.h"
#include "base/undo.h"

// Stores a command line in the RunOnce key under the first numbered name still unused.
// AddRunOnceCommand opens the key, draws numbers from the shared counter and probes each name
// until one is unused, then makes a single attempt to write it.
RunOnceState runOnceState;

void ResetRunOnceState() {
  runOnceState.nextNumber = 0;
}

namespace {

const wchar_t kRunOnceKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
const wchar_t kNamePrefix[] = L"QFLaunch";
constexpr size_t kNameChars = 12;  // "QFLaunch", three digits, terminator

HKEY OpenRunOnceKey(HKEY root) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (sysApi.RegCreateKeyExW(root, kRunOnceKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                             &key, &disposition) != ERROR_SUCCESS)
    return nullptr;
  // Only a key that this call brought into being is noted; one that was there already is not.
  if (disposition == REG_CREATED_NEW_KEY) NoteRegistryKeyCreated(root, kRunOnceKey);
  return key;
}

void FormatName(wchar_t* name, int number) {
  size_t i = 0;
  for (; kNamePrefix[i]; ++i) name[i] = kNamePrefix[i];
  // Number 42 gives the digits 0, 4, 2, so "QFLaunch042" and its terminator fill kNameChars
  // exactly.
  name[i++] = wchar_t(L'0' + number / 100 % 10);
  name[i++] = wchar_t(L'0' + number / 10 % 10);
  name[i++] = wchar_t(L'0' + number % 10);
  name[i] = 0;
}

}  // namespace

RunOnceResult AddRunOnceCommand(const wchar_t* commandLine, wchar_t* valueName) {
  if (valueName) valueName[0] = 0;
  HKEY root = HKEY_LOCAL_MACHINE;
  HKEY key = OpenRunOnceKey(root);
  // root changes together with key, because the undo note below must name the hive that was really
  // opened.
  if (!key) key = OpenRunOnceKey(root = HKEY_CURRENT_USER);
  if (!key) return RunOnceNoKey;

  RunOnceResult result = RunOnceNoName;
  wchar_t name[kNameChars];
  while (runOnceState.nextNumber < kRunOnceNames) {
    // The counter advances before the name is tried, so a taken name or a failed write uses up its
    // number too.
    FormatName(name, runOnceState.nextNumber++);
    DWORD type = 0;
    DWORD size = 0;
    if (sysApi.RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) continue;
    size_t length = 0;
    while (commandLine[length]) ++length;
    // REG_SZ sizes count bytes with the terminator: "abc" gives 8.
    DWORD bytes = DWORD((length + 1) * sizeof(wchar_t));
    NoteRegistryValue(root, kRunOnceKey, name);
    if (sysApi.RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(commandLine), bytes) ==
        ERROR_SUCCESS) {
      result = RunOnceStored;
      if (valueName)
        for (size_t i = 0; i < kNameChars; ++i) valueName[i] = name[i];
    } else {
      result = RunOnceStoreFailed;
    }
    break;
  }
  RegCloseKey(key);
  return result;
}
