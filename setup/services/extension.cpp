// Loading, calling and releasing the extension library.
#include "services/extension.h"

#include "base/fileutil.h"
#include "base/installlog.h"
#include "base/runcontrol.h"
#include "base/sysapi.h"
#include "package/loader.h"
#include "services/privatetemp.h"

namespace {

struct ExtensionLibrary {
  HMODULE module;                                  // null without a library
  ExtensionEntry entries[kExtensionOrdinals + 1];  // by ordinal; null where the library has none
  ExtensionContext context;
  wchar_t folder[kPathCapacity];  // the private folder, with trailing backslash
  wchar_t file[kPathCapacity];    // the library's file in it
};

// Zero at load time; no constructor runs.
ExtensionLibrary extension;

void RefreshContext() {
  ExtensionContext& c = extension.context;
  c.moduleInstance = runControl.hInstance;
  c.mainWindow = runControl.mainWindow;
  c.pageHostWindow = runControl.pageHostWindow;
  c.reserved = 0;
  c.currentLanguage = runControl.currentLanguage;
  c.installDir = workBuffers.InstallDir;
  c.errorFileName = workBuffers.currentFileName;
  c.singlePageMode = runControl.singlePageMode ? 1 : 0;
  c.restartState = runControl.restartState;
  c.silentMode = runControl.silentMode ? 1 : 0;
  c.resultCode = runControl.resultCode;
}

// Writes the image into a new file of a new private folder; false (and
// nothing left behind) when any step fails.
bool WriteLibraryFile(const uint8_t* image, size_t size) {
  if (!CreatePrivateTempFolder(extension.folder, L"qf%d.tmp")) return false;
  HANDLE file = CreateFileInPrivateFolder(extension.file, extension.folder, L"tmp1.tmp");
  bool ok = file != INVALID_HANDLE_VALUE && size <= 0xFFFFFFFFu &&
            WriteFileExact(file, image, DWORD(size)) == FileOk;
  CloseFile(file);
  if (!ok) RemovePrivateTempFolder(extension.folder, extension.file);
  return ok;
}

}  // namespace

bool LoadExtensionLibraryFrom(const uint8_t* image, size_t size, const uint8_t* data, uint32_t dataSize,
                              int languageCount) {
  if (extension.module) return true;
  if (!image || size == 0) return false;
  if (!WriteLibraryFile(image, size)) return false;
  HMODULE module = sysApi.LoadLibraryW(extension.file);
  // Old systems answer small error numbers instead of a handle.
  if (reinterpret_cast<uintptr_t>(module) < 32) {
    RemovePrivateTempFolder(extension.folder, extension.file);
    return false;
  }
  extension.module = module;
  for (int ordinal = 1; ordinal <= kExtensionOrdinals; ++ordinal) {
    FARPROC proc = GetProcAddress(module, MAKEINTRESOURCEA(ordinal));
    extension.entries[ordinal] = reinterpret_cast<ExtensionEntry>(reinterpret_cast<void*>(proc));
  }
  extension.context = ExtensionContext{};
  extension.context.data = data;
  extension.context.dataSize = data ? dataSize : 0;
  extension.context.languageCount = languageCount;
  CallExtension(ExtensionLoaded, 0, 1);
  return true;
}

void LoadExtensionLibrary() {
  PackageBody& body = setupPackage.extensionLibrary;
  if (!body.data) return;
  LoadExtensionLibraryFrom(body.data, body.size, setupPackage.extensionData.data,
                           setupPackage.extensionData.size, int(setupPackage.languageCount));
  // The image is on disk now (or could not be used); its memory is not needed.
  ReleasePackageMemory(body.data);
  body.size = 0;
}

int CallExtension(int ordinal, uint32_t argument, int defaultAnswer) {
  ExtensionEntry entry = nullptr;
  if (extension.module && ordinal >= 1 && ordinal <= kExtensionOrdinals) entry = extension.entries[ordinal];
  if (!entry) {
    // A library that does not take part must not stop the install or leave
    // destinations empty: the engine then does all the work itself.
    if (ordinal == ExtensionStartInstall) return 0;
    if (ordinal == ExtensionResolveTarget) return 1;
    return defaultAnswer;
  }
  RefreshContext();
  // The library may not come back: the log is on disk up to here.
  FlushInstallLog();
  int answer = entry(&extension.context, argument);
  if (ordinal == ExtensionCheckFolder) return answer;
  ExtensionEntry direct = extension.entries[ExtensionAnswersDirect];
  if (direct) {
    RefreshContext();
    if (direct(&extension.context, 0) >= 1) return answer;
  }
  // A library without the newer convention answers success as non-zero.
  return answer != 0 ? 0 : -1;
}

void ReleaseExtensionLibrary() {
  if (extension.module) {
    CallExtension(ExtensionUnloading, 0, 1);
    FreeLibrary(extension.module);
  }
  extension.module = nullptr;
  for (ExtensionEntry& e : extension.entries) e = nullptr;
  extension.context = ExtensionContext{};
  RemovePrivateTempFolder(extension.folder, extension.file);
}

bool ExtensionLibraryLoaded() {
  return extension.module != nullptr;
}

const wchar_t* ExtensionLibraryFile() {
  return extension.module ? extension.file : nullptr;
}
