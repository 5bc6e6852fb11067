// The package loader: the marker search, the chunk reader, the walk over the
// catalogue with the check of every body, the component index, and the
// release of everything loaded.
#include "package/loader.h"

#include "base/fileutil.h"
#include "base/memory.h"
#include "base/runcontrol.h"
#include "format/backdrop.h"
#include "format/components.h"
#include "format/extension.h"
#include "format/stream.h"
#include "package/checks.h"
#include "package/header.h"
#include "package/messages.h"
#include "package/stream.h"


using namespace qf::format;

SetupPackage setupPackage{.fixedPage = kNoFixedPage};

namespace {

// The marker, each byte complemented. The program's own image must not hold
// the marker itself: the search would find the program's bytes before the
// package behind them.
constexpr uint8_t kMarkerComplement[kMarkerSize] = {0x88, 0x88, 0x98, 0xAB, 0xD6, 0xB7};
static_assert(uint8_t(~kMarkerComplement[0]) == kMarker[0] && uint8_t(~kMarkerComplement[5]) == kMarker[5]);

// The file offset of the first marker in the window read from
// kReservedOffset on (got bytes), past the reserved bytes and with all six
// bytes inside what was read; -1 when there is none.
int64_t FindMarker(const uint8_t* window, uint32_t got) {
  for (uint32_t i = kReservedSize; i + kMarkerSize <= got; ++i) {
    size_t k = 0;
    while (k < kMarkerSize && window[i + k] == uint8_t(~kMarkerComplement[k])) ++k;
    if (k == kMarkerSize) return int64_t(kReservedOffset) + i;
  }
  return -1;
}

constexpr uint16_t Id(ChunkId id) {
  return uint16_t(id);
}

void Release(PackageBody& body) {
  ReleasePackageMemory(body.data);
  body.size = 0;
}

void ReleaseComponentIndex(LanguageSlot& slot) {
  ReleasePackageMemory(slot.componentIndex);
  slot.componentCount = 0;
}

// Every body, buffer and index, in the order of the release at tear-down.
void ReleaseBodies() {
  SetupPackage& p = setupPackage;
  Release(p.extensionData);
  Release(p.extensionLibrary);
  Release(p.pageBitmaps);
  Release(p.backdropBitmap);
  Release(p.uninstallerProgram);
  Release(p.dataFileDigests);
  Release(p.setupExtras);
  Release(p.backdropTitleStyle);
  Release(p.backdropTitle);
  ReleaseMarkerBuffer();
  Release(p.header);
  for (LanguageSlot& slot : p.languages) {
    Release(slot.iniEntries);
    Release(slot.registryEntries);
    Release(slot.textFileEdits);
    Release(slot.fileTable);
    Release(slot.block);
    ReleasePackageMemory(slot.folder);
    Release(slot.uninstallData);
    Release(slot.componentTree);
    ReleaseComponentIndex(slot);
  }
  for (const uint8_t*& layout : p.pageLayouts) layout = nullptr;
  p.languageCount = 0;
  p.fixedPage = kNoFixedPage;
  p.singlePageLanguage = 0;
  p.loaded = false;
  // No block is left to read messages from.
  runControl.currentLanguage = -1;
}

// Where a loaded body of this id goes; null for ids that are not kept.
PackageBody* SlotFor(uint16_t id, int language) {
  SetupPackage& p = setupPackage;
  LanguageSlot* l = language >= 0 ? &p.languages[language] : nullptr;
  switch (ChunkId(id)) {
    case ChunkId::SetupHeader:
      return &p.header;
    case ChunkId::PageBitmaps:
      return &p.pageBitmaps;
    case ChunkId::BackdropBitmap:
      return &p.backdropBitmap;
    case ChunkId::BackdropTitle:
      return &p.backdropTitle;
    case ChunkId::ExtensionLibrary:
      return &p.extensionLibrary;
    case ChunkId::BackdropTitleStyle:
      return &p.backdropTitleStyle;
    case ChunkId::UninstallerProgram:
      return &p.uninstallerProgram;
    case ChunkId::ExtensionData:
      return &p.extensionData;
    case ChunkId::DataFileDigests:
      return &p.dataFileDigests;
    case ChunkId::SetupExtras:
      return &p.setupExtras;
    case ChunkId::LanguageBlock:
      return l ? &l->block : nullptr;
    case ChunkId::FileTable:
      return l ? &l->fileTable : nullptr;
    case ChunkId::IniEntries:
      return l ? &l->iniEntries : nullptr;
    case ChunkId::RegistryEntries:
      return l ? &l->registryEntries : nullptr;
    case ChunkId::TextFileEdits:
      return l ? &l->textFileEdits : nullptr;
    case ChunkId::UninstallData:
      return l ? &l->uninstallData : nullptr;
    case ChunkId::ComponentTree:
      return l ? &l->componentTree : nullptr;
    default:
      return nullptr;
  }
}

enum class Outcome : uint8_t {
  Going,    // the walk goes on
  Ended,    // the FileDataArea has been read
  Error,    // read error, short read, out of memory, decompression failure: no message
  Invalid,  // a body or the package breaks the format: message 7/31 when a language is there
};

struct Walk {
  HANDLE file = INVALID_HANDLE_VALUE;
  CatalogueState state;
  bool complete = false;
  bool hasSinglePage = false;
  SinglePageSettings singlePage;
  Outcome outcome = Outcome::Going;

  void Fail(int result) {
    setupPackage.loadResult = result;
    outcome = Outcome::Error;
  }
  void Refuse(const char* fault) {
    setupPackage.fault = fault;
    outcome = Outcome::Invalid;
  }
};

// A loaded LanguageBlock: its folder buffer and default install folder.
void OpenLanguage(Walk& w, LanguageSlot& slot) {
  slot.folder = static_cast<wchar_t*>(AllocateZeroedBytes(kPathChars * sizeof(wchar_t)));
  if (!slot.folder) return w.Fail(ChunkFolderOutOfMemory);
  LanguageBlock block{slot.block.data, slot.block.size};
  ComputeDefaultInstallDir(block);
  CopyText(slot.folder, workBuffers.InstallDir, kPathChars);
}

// BackdropSizes: which of the following BackdropBitmap chunks to load. The
// body is not kept.
void ChooseBackdrop(Walk& w, uint8_t*& body) {
  BackdropSizes sizes{body};
  w.state.backdropCountdown =
      ChooseBackdropBitmap(sizes, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  ReleasePackageMemory(body);
}

void LoadBody(Walk& w, const ChunkHeader& header) {
  uint8_t* body = nullptr;
  uint32_t size = 0;
  int r = ReadChunkBody(w.file, header, &body, &size);
  if (r != ChunkReadOk) return w.Fail(r);
  Validation v = ValidateChunkBody(header.id, body, size);
  if (!v.ok()) {
    ReleasePackageMemory(body);
    return w.Refuse(v.fault);
  }

  if (header.id == Id(ChunkId::BackdropSizes)) return ChooseBackdrop(w, body);
  if (header.id == Id(ChunkId::ExtensionLibrary)) {
    // The check word of the integrity mechanism in front of the image is not
    // used by this runtime: the image moves to the front (a body shorter than
    // the word is the image itself).
    ExtensionImage image = ExtensionLibraryImage(body, size);
    if (image.bytes != body) MoveMemory(body, image.bytes, image.size);
    size = uint32_t(image.size);
  }

  PackageBody* slot = SlotFor(header.id, w.state.language);
  if (!slot) {
    ReleasePackageMemory(body);
    return;
  }
  // A second chunk of a single kind replaces the first (the catalogue has
  // already dropped what must be ignored).
  Release(*slot);
  slot->data = body;
  slot->size = size;

  LanguageSlot* language = w.state.language >= 0 ? &setupPackage.languages[w.state.language] : nullptr;
  switch (ChunkId(header.id)) {
    case ChunkId::SetupHeader:
      ApplySilentInstallRule();
      break;
    case ChunkId::LanguageBlock:
      OpenLanguage(w, *language);
      break;
    case ChunkId::ComponentTree:
      if (!BuildComponentIndex(unsigned(w.state.language))) w.Refuse("the ComponentTree is damaged");
      break;
    default:
      break;
  }
}

void ReadSinglePage(Walk& w, const ChunkHeader& header) {
  // Read from the stored body start whatever the compressed flag says.
  uint8_t raw[kSinglePageSettingsSize];
  if (header.length < kSinglePageSettingsSize) return w.Refuse(PackageFault::SinglePageTooShort);
  if (ReadFileExact(w.file, raw, sizeof raw) != FileOk) return w.Fail(ChunkReadFailed);
  w.singlePage = LoadSinglePageSettings(raw);
  w.hasSinglePage = true;
  runControl.singlePageMode = true;
  setupPackage.fixedPage = w.singlePage.fixedPage;
  setupPackage.singlePageLanguage = w.singlePage.languageIndex;
  // A single-page package is usable whatever its file data area says.
  w.complete = true;
}

void ReadDataArea(Walk& w) {
  SetupPackage& p = setupPackage;
  int64_t position = TellFile(w.file);
  uint8_t raw[kDataSizeFieldSize];
  if (position < 0 || ReadFileExact(w.file, raw, sizeof raw) != FileOk) return w.Fail(ChunkReadFailed);
  uint64_t dataSize = LoadU64(raw);
  p.dataAreaPosition = uint64_t(position);
  p.dataStart = uint32_t(p.dataAreaPosition + kDataSizeFieldSize);
  p.dataSize = p.volumeSize = p.volumeRemaining = dataSize;
  p.volumeBase = 0;
  p.volumeIndex = 0;
  int64_t fileSize = GetFileLength(w.file);
  if (fileSize < 0) return w.Fail(ChunkReadFailed);
  if (w.state.resume) {
    // The copy registered for the resume carries no file data: it must end
    // exactly where the data would begin.
    if (uint64_t(fileSize) == p.dataAreaPosition + kDataSizeFieldSize) w.complete = true;
  } else if (DataAreaFits(p.dataAreaPosition, dataSize, uint64_t(fileSize))) {
    w.complete = true;
  }
  w.outcome = Outcome::Ended;
}

void WalkCatalogue(Walk& w) {
  if (SeekFileFromStart(w.file, setupPackage.firstChunkPosition) < 0) return w.Fail(ChunkReadFailed);
  while (w.outcome == Outcome::Going) {
    uint8_t raw[kChunkHeaderSize];
    if (ReadFileExact(w.file, raw, sizeof raw) != FileOk) return w.Fail(ChunkReadFailed);
    ChunkHeader header = LoadChunkHeader(raw);
    int64_t bodyStart = TellFile(w.file);
    if (bodyStart < 0) return w.Fail(ChunkReadFailed);
    switch (ClassifyChunk(w.state, header.id, header.length)) {
      case ChunkAction::Skip:
        break;
      case ChunkAction::Refuse:
        return w.Refuse(w.state.fault);
      case ChunkAction::DataArea:
        return ReadDataArea(w);
      case ChunkAction::ReadSinglePage:
        ReadSinglePage(w, header);
        break;
      case ChunkAction::Load:
      case ChunkAction::OpenLanguage:
        LoadBody(w, header);
        break;
    }
    if (w.outcome != Outcome::Going) return;
    // The next header follows the whole 64-bit length.
    uint64_t next = uint64_t(bodyStart) + header.length;
    if (next < uint64_t(bodyStart) || next > uint64_t(INT64_MAX) ||
        SeekFileFromStart(w.file, int64_t(next)) < 0)
      return w.Fail(ChunkReadFailed);
  }
}

// The languages whose blocks were loaded, from the first on (a block that
// failed its check leaves its slot empty and ends the walk).
unsigned LoadedLanguages(const Walk& w) {
  unsigned n = unsigned(w.state.language + 1);
  while (n > 0 && !setupPackage.languages[n - 1].block.data) --n;
  return n;
}

void CheckPackage(Walk& w) {
  PackageCheckInput in;
  SetupPackage& p = setupPackage;
  in.header = {p.header.data, p.header.size};
  in.languageCount = p.languageCount;
  for (unsigned i = 0; i < p.languageCount; ++i) {
    in.blocks[i] = {p.languages[i].block.data, p.languages[i].block.size};
    in.fileTables[i] = {p.languages[i].fileTable.data, p.languages[i].fileTable.size};
  }
  in.hasSinglePage = w.hasSinglePage;
  in.singlePage = w.singlePage;
  in.hasUninstallerProgram = p.uninstallerProgram.data != nullptr;
  Validation v = ValidatePackage(in);
  if (!v.ok()) w.Refuse(v.fault);
}

// Stands in for message 7/31 when no language's message groups can give it.
constexpr wchar_t kBuiltInDamagedNotice[] = L"The setup package is damaged.";

// Message 7/31 of the first LanguageBlock in the file whose group 7 lies
// whole inside it, whatever else in that block or before it is damaged, as a
// new text (FreeBytes) into *text; false when no block gives one. Used when
// the walk stopped before any language could be taken.
bool FindNoticeInFile(HANDLE file, wchar_t** text) {
  *text = nullptr;
  if (SeekFileFromStart(file, setupPackage.firstChunkPosition) < 0) return false;
  // Every step moves on by a header at least, so the walk ends with the file.
  for (;;) {
    uint8_t raw[kChunkHeaderSize];
    if (ReadFileExact(file, raw, sizeof raw) != FileOk) return false;
    ChunkHeader header = LoadChunkHeader(raw);
    int64_t bodyStart = TellFile(file);
    if (header.id == Id(ChunkId::FileDataArea) || bodyStart < 0) return false;
    if (header.id == Id(ChunkId::LanguageBlock) && header.length > 0) {
      uint8_t* body = nullptr;
      uint32_t size = 0;
      qf::format::Utf16Text message;
      bool found = ReadChunkBody(file, header, &body, &size) == ChunkReadOk &&
                   qf::format::ReadMessageOfDamagedBlock(body, size, MessageGroup::General, 31, &message);
      if (found) {
        *text = static_cast<wchar_t*>(AllocateBytes((message.length + 1) * sizeof(wchar_t)));
        if (*text) {
          for (size_t i = 0; i < message.length; ++i) (*text)[i] = wchar_t(message.At(i));
          (*text)[message.length] = 0;
        }
      }
      if (body) ReleasePackageMemory(body);
      if (found) return *text != nullptr;
    }
    uint64_t next = uint64_t(bodyStart) + header.length;
    if (next < uint64_t(bodyStart) || next > uint64_t(INT64_MAX) || SeekFileFromStart(file, int64_t(next)) < 0)
      return false;
  }
}

// The damaged-package notice in the language the user would have seen. When
// the walk took no language, the first block that still gives message 7/31
// speaks for the package; when none does, the built-in text.
void ShowDamagedNotice(const Walk& w) {
  SetupPackage& p = setupPackage;
  if (runControl.silentMode) return;
  if (p.languageCount == 0) {
    wchar_t* text = nullptr;
    if (!FindNoticeInFile(w.file, &text))
      ShowMessage(kBuiltInDamagedNotice, MB_ICONINFORMATION);
    else if (*text)
      ShowMessage(text, MB_ICONINFORMATION);
    FreeBytes(text);
    return;
  }
  unsigned language = w.hasSinglePage ? w.singlePage.languageIndex : 0;
  if (language == 0 || language >= p.languageCount) language = ChooseLanguageByUserLanguage();
  SelectLanguage(language);
  const wchar_t* text = GetMessageText(MessageGroup::General, 31);
  if (*text) ShowMessage(text, MB_ICONINFORMATION);
}

}  // namespace

bool FindPackageStart(HANDLE file) {
  SetupPackage& p = setupPackage;
  int64_t length = GetFileLength(file);
  if (length < 0) return false;
  uint32_t n = length < int64_t(kMarkerReadSize) ? uint32_t(length) : kMarkerReadSize;
  // The buffer's place is kept from one search to the next; its pages are
  // committed for the search only (committed pages read as zeros) and go
  // back to the system after it, as nothing reads the window later.
  if (!p.markerBuffer || p.markerBufferSize < n + 8) {
    ReleaseMarkerBuffer();
    p.markerBuffer = static_cast<uint8_t*>(VirtualAlloc(nullptr, n + 8, MEM_RESERVE, PAGE_READWRITE));
    if (!p.markerBuffer) return false;
    p.markerBufferSize = n + 8;
  }
  if (!VirtualAlloc(p.markerBuffer, p.markerBufferSize, MEM_COMMIT, PAGE_READWRITE)) return false;
  int64_t marker = -1;
  if (SeekFileFromStart(file, kReservedOffset) >= 0) {
    // A file shorter than the window is no error: what was read is searched.
    DWORD got = 0;
    if (!ReadFile(file, p.markerBuffer, n, &got, nullptr)) got = 0;
    marker = FindMarker(p.markerBuffer, got);
  }
  VirtualFree(p.markerBuffer, p.markerBufferSize, MEM_DECOMMIT);
  if (marker < 0) return false;
  p.firstChunkPosition = marker + int64_t(kMarkerSize);
  return true;
}

void ReleaseMarkerBuffer() {
  SetupPackage& p = setupPackage;
  if (p.markerBuffer) VirtualFree(p.markerBuffer, 0, MEM_RELEASE);
  p.markerBuffer = nullptr;
  p.markerBufferSize = 0;
}

int ReadChunkBody(HANDLE file, const ChunkHeader& header, uint8_t** body, uint32_t* size) {
  *body = nullptr;
  const bool compressed = (header.flags & ChunkFlags::Compressed) != 0;
  uint32_t n = uint32_t(header.length);
  if (compressed) {
    uint8_t raw[kCompressedBodyPrefix];
    // A compressed body too short for its size field would take the size
    // from the next chunk's header.
    if (header.length < kCompressedBodyPrefix || ReadFileExact(file, raw, sizeof raw) != FileOk) {
      if (size) *size = 0;
      return ChunkReadFailed;
    }
    n = LoadU32(raw);
  }
  if (size) *size = n;
  auto* data = static_cast<uint8_t*>(AllocateZeroedBytes(n));
  if (!data) return ChunkOutOfMemory;
  if (compressed) {
    HANDLE source = file;
    if (DecompressToMemory(data, &source, n, header.length - kCompressedBodyPrefix) != StreamResult::Ok) {
      ReleasePackageMemory(data);
      return ChunkDecompressFailed;
    }
  } else if (ReadFileExact(file, data, n) != FileOk) {
    ReleasePackageMemory(data);
    return ChunkReadFailed;
  }
  *body = data;
  return ChunkReadOk;
}

bool BuildComponentIndex(unsigned language) {
  LanguageSlot& slot = setupPackage.languages[language];
  ReleaseComponentIndex(slot);
  uint16_t count = ComponentTreeCount(slot.componentTree.data, slot.componentTree.size);
  if (!slot.componentTree.data || count == 0) return true;
  auto* index = static_cast<uint32_t*>(AllocateZeroedBytes(size_t(count) * sizeof(uint32_t)));
  // Without memory for the index the language simply has no components.
  if (!index) return true;
  Validation v = ValidateComponentTree(slot.componentTree.data, slot.componentTree.size, index, count);
  if (!v.ok()) {
    ReleasePackageMemory(index);
    return false;
  }
  slot.componentIndex = index;
  slot.componentCount = count;
  return true;
}

bool LoadSetupPackage() {
  SetupPackage& p = setupPackage;
  ReleaseBodies();
  p.fault = nullptr;
  p.loadResult = 0;
  if (!workBuffers.packagePath || !workBuffers.PackageFilePath || !workBuffers.InstallDir) return false;

  CopyText(workBuffers.PackageFilePath, workBuffers.packagePath, kPathChars);
  Walk w;
  w.state.resume = startupOptions.resumeLanguage > 0;
  w.file = OpenFile(workBuffers.PackageFilePath, GENERIC_READ);
  if (w.file == INVALID_HANDLE_VALUE) return false;
  if (!FindPackageStart(w.file)) {
    CloseFile(w.file);
    ReleaseBodies();
    return false;
  }
  WalkCatalogue(w);

  if (w.outcome == Outcome::Error) {
    CloseFile(w.file);
    ReleaseBodies();
    return false;
  }
  p.languageCount = LoadedLanguages(w);
  if (w.outcome != Outcome::Invalid) CheckPackage(w);
  if (w.outcome == Outcome::Invalid) {
    // The notice may read the file again for a language to speak in.
    ShowDamagedNotice(w);
    CloseFile(w.file);
    ReleaseBodies();
    return false;
  }
  CloseFile(w.file);

  FixUpPageLayouts();
  unsigned chosen = p.singlePageLanguage;
  if (chosen == 0) chosen = ChooseLanguageByUserLanguage();
  SelectLanguage(chosen);

  if (!w.complete) {
    // A cut download: the file data area runs past the end of the file.
    p.fault = "the file data area runs past the end of the file";
    if (!runControl.silentMode) {
      const wchar_t* text = GetMessageText(MessageGroup::General, 31);
      if (*text) ShowMessage(text, MB_ICONINFORMATION);
    }
    ReleaseBodies();
    return false;
  }
  p.loaded = true;
  return true;
}

void FreeSetupPackage() {
  ReleaseBodies();
}

void ResetSetupPackageForTests() {
  ReleaseBodies();
  SetupPackage& p = setupPackage;
  p.dataAreaPosition = 0;
  p.dataStart = 0;
  p.dataSize = 0;
  p.volumeSize = p.volumeRemaining = p.volumeBase = 0;
  p.volumeIndex = 0;
  p.volumeCancelled = false;
  p.firstChunkPosition = 0;
  p.fault = nullptr;
  p.loadResult = 0;
}
