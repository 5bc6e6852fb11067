// The extension library: a DLL that a package may carry (ExtensionLibrary,
// chunk 0x1439), which the runtime loads at start-up and calls by ordinal at
// fixed moments of the run. Each entry point takes the address of the context
// block and one 32-bit argument and answers a signed 32-bit value, in the
// standard calling convention of Windows.
//
// The library is written into a folder of its own that this run creates new
// in the temporary folder, created there with CREATE_NEW, and loaded by its
// full path; file and folder go when the library is released.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

// The ordinals and the moments they are called at.
enum ExtensionOrdinal : int {
  ExtensionLoaded = 1,     // after loading; argument 0
  ExtensionUnloading = 2,  // before unloading; argument 0
  ExtensionStartInstall =
      3,  // the install starts, records prepared; 0 go on, > 0 resultCode, < 0 stop silently
  ExtensionInstallEnd = 4,      // end of the install (resultCode), or abort (-1); answer ignored
  ExtensionResolveTarget = 5,   // per file record, ExtensionTargetBlock; 0 = use the list left in WorkPath
  ExtensionIniWrite = 6,        // before each INI write, ExtensionIniBlock; answer ignored
  ExtensionRegistryWrite = 7,   // before each registry write, ExtensionRegistryBlock; answer ignored
  ExtensionTextWrite = 8,       // before each text-file write, ExtensionTextBlock; answer ignored
  ExtensionCheckFolder = 9,     // the install folder check; non-zero = the check's result (answered as is)
  ExtensionAnswersDirect = 10,  // asked after every other call: 1 or more = the answer stands as given
};
constexpr int kExtensionOrdinals = 10;

// The context block, handed to every entry point. Its 32-bit fields, in order;
// they are brought up to date before each call.
struct ExtensionContext {
  HINSTANCE moduleInstance;  // this executable
  HWND mainWindow;           // the main window, or null
  HWND pageHostWindow;       // the wizard's page host, or null
  uint32_t reserved;         // 0
  uint32_t dataSize;         // bytes of the ExtensionData body (chunk 0x1446)
  const uint8_t* data;       // the ExtensionData body, or null
  int32_t languageCount;     // languages of the package
  int32_t currentLanguage;   // selected language index
  wchar_t* installDir;       // InstallDir (260 characters)
  wchar_t* errorFileName;    // the name of the file a failure concerns (260 characters)
  int32_t singlePageMode;    // 1 when the package shows one fixed page
  int32_t restartState;      // RestartState
  int32_t silentMode;        // 1 in a silent install
  int32_t resultCode;        // the install's result so far
};

// The argument blocks of ordinals 5 to 8, passed by address.
struct ExtensionTargetBlock {   // ordinal 5
  wchar_t* workPath;            // WorkPath: the library may leave the destination list here
  uint32_t capacity;            // 52000 characters
  const wchar_t* relativeName;  // the record's relative name
  uint32_t extensionValue;      // the record's first extension value
};
struct ExtensionIniBlock {  // ordinal 6
  const wchar_t* file;
  const wchar_t* section;
  const wchar_t* key;
  const wchar_t* value;
};
struct ExtensionRegistryBlock {  // ordinal 7
  uint32_t root;                 // the registry root (HKEY value)
  const wchar_t* key;
  const wchar_t* name;
  uint32_t type;  // REG_SZ, REG_DWORD, REG_BINARY, ...
  const void* data;
  uint32_t size;  // bytes of data
};
struct ExtensionTextBlock {  // ordinal 8
  const wchar_t* file;
  uint64_t position;  // byte position of the write
  const void* data;
  uint32_t length;  // bytes of data
};

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(ExtensionContext) == 14 * 4, "the context block is 14 fields of 32 bits");
static_assert(offsetof(ExtensionContext, resultCode) == 13 * 4, "fields in their documented order");
static_assert(offsetof(ExtensionTextBlock, position) == 8, "a 64-bit field at its natural alignment");
#endif

// The signature of every entry point.
using ExtensionEntry = int32_t(WINAPI*)(ExtensionContext* context, uint32_t argument);

// Loads the package's library, when it carries one: the image goes into a new
// private folder, its body is released, the library is loaded and told
// (ordinal 1). Without a body, or when any step fails, there is no library
// and every call answers its default.
void LoadExtensionLibrary();

// The same from an image in memory; data and dataSize stand for the
// ExtensionData body (kept by the caller while the library is loaded).
// Answers whether a library is loaded afterwards. A library that is loaded
// already stays, and the image is ignored.
bool LoadExtensionLibraryFrom(const uint8_t* image, size_t size, const uint8_t* data, uint32_t dataSize,
                              int languageCount);

// Calls the entry point of ordinal with argument. Without a library, or when
// the library has no entry of that ordinal, the answer is defaultAnswer;
// except that ordinal 3 then answers 0 (go on) and ordinal 5 answers 1 (the
// engine computes the destination), so a package without a library installs
// normally. The answer of ordinal 9 is returned as given; any other answer
// stands as given only when the library has ordinal 10 and it answers 1 or
// more, otherwise a non-zero answer becomes 0 and 0 becomes -1.
int CallExtension(int ordinal, uint32_t argument, int defaultAnswer);

// Tells the library that it goes (ordinal 2), unloads it and removes its file
// and folder. Nothing happens without a library. ClosePackage calls it.
void ReleaseExtensionLibrary();

// True while a library is loaded.
bool ExtensionLibraryLoaded();

// The full path of the loaded library's file, or null without a library.
const wchar_t* ExtensionLibraryFile();
