// The setup package in memory: the process-wide record of every body the
// loader keeps (one slot per language), and the operations that find the
// package in its file, read the chunk catalogue, check every body, and release
// it all again.
//
// The package is loaded once and stays in memory until FreeSetupPackage. Its
// records are read in place through the views of format/: every body has been
// checked at load, so readers may trust the offsets, counts and lengths inside
// it. The package file itself is closed after loading; the install opens it
// again for the file data (volumes.h).
#pragma once
#include <windows.h>

#include <cstdint>

#include "base/memory.h"
#include "format/container.h"
#include "format/filetable.h"
#include "format/header.h"
#include "format/language.h"

// Results of ReadChunkBody (the loader keeps the last one in loadResult).
enum ChunkReadResult : int {
  ChunkReadOk = 0,
  ChunkReadFailed = 1,          // read error or short read
  ChunkOutOfMemory = 5,         // no memory for a body
  ChunkFolderOutOfMemory = 12,  // no memory for a language's install folder buffer
  ChunkDecompressFailed = 31,   // the body did not decompress (runControl.detailCode tells more)
};

// One loaded body.
struct PackageBody {
  uint8_t* data;  // null when the package has none
  uint32_t size;  // bytes
};

// What the loader keeps of one language.
struct LanguageSlot {
  PackageBody block;            // LanguageBlock (0x143E); its LanguageName has lost its #Lang= list
  PackageBody fileTable;        // FileTable (0x143A)
  PackageBody iniEntries;       // IniEntries (0x1440), still scrambled as stored
  PackageBody registryEntries;  // RegistryEntries (0x1441), still scrambled
  PackageBody textFileEdits;    // TextFileEdits (0x1442), still scrambled
  PackageBody uninstallData;    // UninstallData (0x1445)
  PackageBody componentTree;    // ComponentTree (0x1447), changed in place by the components page
  uint32_t* componentIndex;     // ComponentIndex: byte offset of each record in componentTree
  uint16_t componentCount;      // records in componentIndex; 0 without a tree
  wchar_t* folder;              // 260 characters: this language's install folder (SelectLanguage)
};

constexpr unsigned kLanguageSlots = qf::format::kMaxLanguages;  // 16
constexpr unsigned kPageLayoutCount = 15;                       // page types 0..14

struct SetupPackage {
  PackageBody header;  // SetupHeader (0x1435); SilentInstall cleared under /V
  const uint8_t*
      pageLayouts[kPageLayoutCount];  // PageLayout record of each page type inside the header, or null
  PackageBody pageBitmaps;            // PageBitmaps (0x1436)
  PackageBody backdropBitmap;         // the chosen BackdropBitmap (0x1437)
  PackageBody backdropTitle;          // BackdropTitle (0x1438)
  PackageBody backdropTitleStyle;     // BackdropTitleStyle (0x143D)
  PackageBody extensionLibrary;       // the DLL image of ExtensionLibrary (0x1439), check word removed
  PackageBody extensionData;          // ExtensionData (0x1446)
  PackageBody uninstallerProgram;     // UninstallerProgram (0x143F)
  PackageBody dataFileDigests;        // DataFileDigests (0x1448): SHA-256 of each external data file
  PackageBody setupExtras;            // SetupExtras (0x1449): what Quillfern Setup adds, and its texts
  LanguageSlot languages[kLanguageSlots];
  unsigned languageCount;  // languages loaded

  uint16_t fixedPage;           // page type shown alone (SinglePageSettings), 0xFFFF = none
  uint16_t singlePageLanguage;  // language SinglePageSettings prescribes, 0 = by the user's language

  // The file data area (FileDataArea, 0x7F7F) and the position in it. The
  // install driver moves these while it reads (volumes.h, stream.h).
  uint64_t dataAreaPosition;  // file position right after the FileDataArea header
  uint32_t
      dataStart;  // dataAreaPosition + 8, low 32 bits: first file-data byte; length of a copy without data
  uint64_t dataSize;         // file-data bytes stored in the package file itself
  uint64_t volumeSize;       // file-data bytes of the current volume file
  uint64_t volumeRemaining;  // bytes of the current volume not read yet
  uint64_t volumeBase;       // position of the current volume's first byte in the whole file data
  uint32_t volumeIndex;      // 0 = the package file, n = continuation volume n (".D%2.2d")
  bool volumeCancelled;      // the user confirmed the cancel at the prompt for a volume's disk

  uint8_t* markerBuffer;       // the window read by FindPackageStart, kept until FreeSetupPackage;
                               // its pages hold the bytes only during a search
  uint32_t markerBufferSize;   // its size in bytes
  int64_t firstChunkPosition;  // file position of the first chunk header (FindPackageStart)
  bool loaded;                 // LoadSetupPackage succeeded and FreeSetupPackage has not run
  const char* fault;           // why the last load refused the package (English, for tests and logs)
  int loadResult;              // ChunkReadResult of the last failed read, 0 otherwise
};

extern SetupPackage setupPackage;

// Finds the marker in the first 300,000 bytes of the file (never in the bytes
// 1012..1019 kept for the integrity mechanism). On success the position of the
// first chunk header is in setupPackage.firstChunkPosition.
bool FindPackageStart(HANDLE file);
// Frees the marker window (FreeSetupPackage, or a search that will not be
// followed by loading).
void ReleaseMarkerBuffer();

// Reads the body of the chunk whose header has just been read: a compressed
// body is decompressed into exactly its announced size (bytes it does not fill
// stay zero). *size is set before anything can fail. The body is allocated
// with AllocateZeroedBytes; nothing is allocated on failure.
int ReadChunkBody(HANDLE file, const qf::format::ChunkHeader& header, uint8_t** body, uint32_t* size);

// Reads the whole catalogue from workBuffers.packagePath (through
// workBuffers.PackageFilePath), checks every body and the package as a whole,
// computes each language's default install folder, selects the language and
// closes the file. False: the package cannot be used (Start-up then ends with
// -1). A package that is incomplete (a cut download) or invalid shows message
// 7/31 first, unless silentMode or no language could be read. Nothing stays
// loaded after false. Sets silentMode and singlePageMode.
bool LoadSetupPackage();

// Builds the ComponentIndex of a language from its ComponentTree body,
// checking that the records and their links form one tree. A language without
// a tree, or whose index cannot be allocated, gets count 0. False when the
// tree is damaged.
bool BuildComponentIndex(unsigned language);

// Releases every body, buffer and index in the documented order. Every
// reference becomes null. Safe to call when nothing is loaded. The extension
// library made from a body is ended before, by ClosePackage (install/finish.h).
void FreeSetupPackage();

// Everything back to the state before loading, without ending the extension
// library (for tests).
void ResetSetupPackageForTests();

// Views over the loaded records.
inline qf::format::SetupHeader PackageHeader() {
  return qf::format::SetupHeader{setupPackage.header.data, setupPackage.header.size};
}
inline qf::format::LanguageBlock LanguageBlockOf(unsigned language) {
  const PackageBody& b = setupPackage.languages[language].block;
  return qf::format::LanguageBlock{b.data, b.size};
}
inline qf::format::FileTable FileTableOf(unsigned language) {
  const PackageBody& b = setupPackage.languages[language].fileTable;
  return qf::format::FileTable{b.data, b.size};
}

// Memory of the package comes zeroed (AllocateZeroedBytes, base/memory.h).
// Releasing clears the reference.
template <typename T>
inline void ReleasePackageMemory(T*& memory) {
  FreeBytes(memory);
  memory = nullptr;
}
