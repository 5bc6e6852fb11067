// A COM server for the registration tests. It registers nothing of COM: its
// DllRegisterServer records its call as values under
// HKEY_CURRENT_USER\Software\QuillfernTests\ComServer, named after the file
// it was loaded from, and DllUnregisterServer removes them again:
//   "<module path>"      its variant (QF_COMSERVER_VARIANT: which build ran)
//   "<module path>|cwd"  the current folder at the time of the call
// A copy whose file name begins with "crash" faults right after recording.
#include <windows.h>

#include <cstdint>

namespace {

HMODULE self;
const wchar_t kKey[] = L"Software\\QuillfernTests\\ComServer";

void ValueNames(wchar_t* path, wchar_t* cwdName) {
  DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
  path[n < MAX_PATH ? n : MAX_PATH - 1] = 0;
  lstrcpyW(cwdName, path);
  lstrcatW(cwdName, L"|cwd");
}

void SetText(HKEY key, const wchar_t* name, const wchar_t* text) {
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                 DWORD((lstrlenW(text) + 1) * sizeof(wchar_t)));
}

bool IsCrashCopy(const wchar_t* path) {
  const wchar_t* name = path;
  for (const wchar_t* p = path; *p; ++p)
    if (*p == L'\\') name = p + 1;
  return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, name, 5, L"crash", 5) == CSTR_EQUAL;
}

}  // namespace

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
  wchar_t path[MAX_PATH], cwdName[MAX_PATH + 8], cwd[MAX_PATH];
  ValueNames(path, cwdName);
  GetCurrentDirectoryW(MAX_PATH, cwd);
  HKEY key;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return E_FAIL;
  SetText(key, path, QF_COMSERVER_VARIANT);
  SetText(key, cwdName, cwd);
  RegCloseKey(key);
  if (IsCrashCopy(path)) {
    volatile uintptr_t nowhere = 0;  // read at run time, so the store stays a real fault
    *reinterpret_cast<volatile int*>(nowhere) = 1;
  }
  return S_OK;
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
  wchar_t path[MAX_PATH], cwdName[MAX_PATH + 8];
  ValueNames(path, cwdName);
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return S_OK;
  RegDeleteValueW(key, path);
  RegDeleteValueW(key, cwdName);
  RegCloseKey(key);
  return S_OK;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) self = instance;
  return TRUE;
}
