// Shared by the registration tests: the test COM server's record of its
// registration, the RunOnce values, file records in a given install state,
// and the destination in the work buffer.
#pragma once
#include <windows.h>

#include <map>
#include <string>

#include "engine/extract.h"
#include "engine/plan.h"
#include "services/register.h"
#include "format/filetable_write.h"
#include "setup/app/setup_runner.h"
#include "base/runcontrol.h"

namespace qftest {

// RegisterComponent for the record's own install state, as the file steps call it.
inline bool RegisterByState(const qf::format::FileRecord& record, const wchar_t* pendingPath) {
  return RegisterComponent(record, RegisterPlaceOf(RecordInstallState(record)), pendingPath);
}

// What the test COM server at path recorded when it was registered: its
// variant ("v1", "v2"), or empty when it is not registered.
inline std::wstring ServerRegistration(const std::wstring& path, const wchar_t* suffix = L"") {
  wchar_t data[1024] = {};
  DWORD bytes = sizeof(data) - sizeof(wchar_t);
  std::wstring name = path + suffix;
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\QuillfernTests\\ComServer", name.c_str(), RRF_RT_REG_SZ,
                   nullptr, data, &bytes) != ERROR_SUCCESS)
    return L"";
  return data;
}

// The current folder the server saw while it registered.
inline std::wstring ServerRegistrationFolder(const std::wstring& path) {
  return ServerRegistration(path, L"|cwd");
}

inline void ForgetServerRegistration(const std::wstring& path) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\QuillfernTests\\ComServer", 0, KEY_SET_VALUE, &key) !=
      ERROR_SUCCESS)
    return;
  RegDeleteValueW(key, path.c_str());
  RegDeleteValueW(key, (path + L"|cwd").c_str());
  RegCloseKey(key);
}

inline const wchar_t* RunOnceKeyName() {
  return L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
}

// The RunOnce values under root whose data contains text.
inline std::map<std::wstring, std::wstring> RunOnceValuesWith(HKEY root, const std::wstring& text) {
  std::map<std::wstring, std::wstring> found;
  HKEY key;
  if (RegOpenKeyExW(root, RunOnceKeyName(), 0, KEY_READ, &key) != ERROR_SUCCESS) return found;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    wchar_t data[2048] = {};
    DWORD nameChars = 256, bytes = sizeof(data) - sizeof(wchar_t), type = 0;
    LONG r = RegEnumValueW(key, i, name, &nameChars, nullptr, &type, reinterpret_cast<BYTE*>(data), &bytes);
    if (r == ERROR_NO_MORE_ITEMS) break;
    if (r == ERROR_SUCCESS && std::wstring(data).find(text) != std::wstring::npos) found[name] = data;
  }
  RegCloseKey(key);
  return found;
}

inline void DeleteRunOnceValuesWith(HKEY root, const std::wstring& text) {
  HKEY key;
  if (RegOpenKeyExW(root, RunOnceKeyName(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  for (const auto& [name, data] : RunOnceValuesWith(root, text)) RegDeleteValueW(key, name.c_str());
  RegCloseKey(key);
}

inline std::wstring SystemFolder() {
  wchar_t path[MAX_PATH];
  GetSystemDirectoryW(path, MAX_PATH);
  return path;
}

inline std::wstring WindowsFolder() {
  wchar_t path[MAX_PATH];
  GetWindowsDirectoryW(path, MAX_PATH);
  return path;
}

// A file record to be registered, of the registration kind given by
// modeFlags, in installState state. The bytes must outlive the view.
struct RegistrationRecord {
  qf::format::Bytes bytes;
  qf::format::FileRecord record;

  RegistrationRecord(uint32_t modeFlags, uint16_t state) {
    qf::format::FileRecordModel m;
    m.fileFlags = qf::format::FileFlags::RegisterAfterInstall;
    m.modeFlags = modeFlags;
    m.relativeName = u"component.dll";
    bytes = qf::format::EncodeFileRecord(m);
    record = qf::format::FileRecord{bytes.data()};
    SetRecordInstallState(record, state);
  }
};

// Puts path into the work buffer as a destination list of one path.
inline void SetDestination(const std::wstring& path) {
  size_t n = path.size();
  for (size_t i = 0; i < n; ++i) workBuffers.WorkPath[i] = path[i];
  workBuffers.WorkPath[n] = 0;
  workBuffers.WorkPath[n + 1] = 0;
}

}  // namespace qftest
