// The package loader's decisions and checks that need no system calls.
#include "package/checks.h"

#include "format/backdrop.h"
#include "format/digests.h"
#include "format/extras.h"
#include "format/entries.h"
#include "format/filetable.h"
#include "format/header.h"
#include "format/language.h"
#include "format/layout.h"
#include "format/uninstlog.h"

using namespace qf::format;

namespace {

// Each stage leans on the one before it: ClassifyChunk moves the CatalogueState on as chunk
// headers arrive in file order, ValidateChunkBody tests a loaded body by itself, and
// ValidatePackage then compares the bodies with one another. ValidatePackage follows file records
// and layouts without bounds tests here, so it must not run on bodies that have not passed.
// ChooseLanguageIn also writes to the language blocks: once a name has lost its list, a second
// call can no longer match it.
constexpr uint16_t Id(ChunkId id) {
  return uint16_t(id);
}

Validation CheckEntryList(uint8_t* body, size_t size, EntryListKind kind) {
  // The list stays scrambled in memory, as the finishing step expects it; the
  // scrambler is its own inverse, so the check works on the plain bytes and
  // puts the stored ones back.
  ScrambleEntryList(body, size, kind);
  Validation v = ValidateEntryList(body, size, kind);
  // Runs on a fault too, so the body goes back to its stored form whatever the check found.
  ScrambleEntryList(body, size, kind);
  return v;
}

}  // namespace

ChunkAction ClassifyChunk(CatalogueState& state, uint16_t id, uint64_t length) {
  // Tested before the length, because a FileDataArea of length 0 must still end the walk.
  if (id == Id(ChunkId::FileDataArea)) return ChunkAction::DataArea;
  // An empty LanguageBlock therefore opens no slot, and per-language chunks after it still belong
  // to the language before it.
  if (length == 0) return ChunkAction::Skip;

  switch (ChunkKindOf(id)) {
    case ChunkKind::OpensLanguage:
      // language is the index of the last slot opened, so language + 1 is the one wanted now: with
      // 16 slots, index 15 is the last that can open.
      if (state.language + 1 >= int(kMaxLanguages)) {
        state.fault = PackageFault::TooManyLanguages;
        return ChunkAction::Refuse;
      }
      // Moves on before the body is read; a block that then fails its check leaves an empty slot
      // at this index, which the loader must not count.
      ++state.language;
      return ChunkAction::OpenLanguage;
    case ChunkKind::PerLanguage:
      if (state.language < 0) {
        state.fault = PackageFault::PerLanguageFirst;
        return ChunkAction::Refuse;
      }
      return ChunkAction::Load;
    default:
      break;
  }

  switch (ChunkId(id)) {
    case ChunkId::SetupHeader:
    case ChunkId::BackdropTitle:
    case ChunkId::BackdropTitleStyle:
    case ChunkId::UninstallerProgram:
    case ChunkId::ExtensionData:
    case ChunkId::SetupExtras:
      return ChunkAction::Load;
    case ChunkId::SinglePageSettings:
      return ChunkAction::ReadSinglePage;
    case ChunkId::PageBitmaps:
    case ChunkId::BackdropSizes:
      return state.resume ? ChunkAction::Skip : ChunkAction::Load;
    case ChunkId::ExtensionLibrary:
      if (state.resume || state.extensionSeen) return ChunkAction::Skip;
      // Set at the header, so the first ExtensionLibrary that is not empty wins, while a repeated
      // SetupHeader replaces the earlier one.
      state.extensionSeen = true;
      return ChunkAction::Load;
    case ChunkId::DataFileDigests:
      // The resume run fetches nothing.
      return state.resume ? ChunkAction::Skip : ChunkAction::Load;
    case ChunkId::BackdropBitmap:
      if (state.resume) return ChunkAction::Skip;
      // From a countdown of 2, two bitmaps are skipped (2 to 1, 1 to 0) and the third is loaded.
      // The -1 then keeps later ones out until the caller sets a new countdown; it is also the
      // starting value, so bitmaps before any BackdropSizes are skipped.
      if (state.backdropCountdown == 0) {
        state.backdropCountdown = -1;
        return ChunkAction::Load;
      }
      if (state.backdropCountdown > 0) --state.backdropCountdown;
      return ChunkAction::Skip;
    default:
      // 0x143C and unknown ids.
      return ChunkAction::Skip;
  }
}

Validation ValidateChunkBody(uint16_t id, uint8_t* body, size_t size) {
  switch (ChunkId(id)) {
    case ChunkId::SetupHeader:
      return ValidateSetupHeader(body, size);
    case ChunkId::PageBitmaps:
      return ValidatePageBitmaps(body, size);
    case ChunkId::BackdropBitmap:
      return ValidateBackdropBitmap(body, size);
    case ChunkId::BackdropTitle: {
      Utf16Text title;
      return ReadBackdropTitle(body, size, title);
    }
    case ChunkId::BackdropTitleStyle: {
      BackdropTitleStyleView style;
      return ReadBackdropTitleStyle(body, size, style);
    }
    case ChunkId::BackdropSizes:
      return ValidateBackdropSizes(body, size);
    case ChunkId::LanguageBlock:
      return ValidateLanguageBlock(body, size);
    case ChunkId::FileTable:
      return ValidateFileTable(body, size);
    case ChunkId::IniEntries:
      return CheckEntryList(body, size, EntryListKind::Ini);
    case ChunkId::RegistryEntries:
      return CheckEntryList(body, size, EntryListKind::Registry);
    case ChunkId::TextFileEdits:
      return CheckEntryList(body, size, EntryListKind::TextFile);
    case ChunkId::UninstallData:
      return ValidateUninstallData(body, size);
    case ChunkId::DataFileDigests:
      return ValidateDataFileDigests(body, size);
    case ChunkId::SetupExtras:
      return ValidateSetupExtras(body, size);
    default:
      return Sound();
  }
}

Validation ValidatePackage(const PackageCheckInput& in) {
  if (!in.header.data) return Fault(PackageFault::NoSetupHeader, 0);
  if (in.languageCount == 0) return Fault(PackageFault::NoLanguage, 0);
  SetupHeader header{in.header.data, in.header.size};

  if (in.hasSinglePage) {
    uint16_t page = in.singlePage.fixedPage;
    if (page != kNoFixedPage) {
      // The range test comes first, so the header is asked only about page types up to
      // kMaxPageType.
      if (page > kMaxPageType) return Fault(PackageFault::FixedPageType, 0);
      if (!HeaderHasLayoutFor(header, page)) return Fault(PackageFault::FixedPageLayout, 0);
    }
    // Applies without a fixed page too, as the language index is used either way.
    if (in.singlePage.languageIndex >= in.languageCount) return Fault(PackageFault::SinglePageLanguage, 2);
  }

  for (unsigned i = 0; i < in.languageCount; ++i) {
    LanguageBlock block{in.blocks[i].data, in.blocks[i].size};
    Validation v = ValidatePageLayoutsFor(block, header);
    if (!v.ok()) return Fault(PackageFault::SequenceLayout, v.at);

    FileTable table{in.fileTables[i].data, in.fileTables[i].size};
    if (!in.hasUninstallerProgram && table.HasUninstallerRecord())
      return Fault(PackageFault::UninstallerWithoutProgram, 0);
    uint32_t count = table.Count();
    FileRecord r = table.First();
    // Next also runs after the last record, so r may then point past the table; the count ends the
    // loop before r is read again.
    for (uint32_t k = 0; k < count; ++k, r = FileTable::Next(r)) {
      if (!(r.KindBits() & RecordKind::Delta)) continue;
      size_t at = size_t(r.p - table.body);
      // The delta step reads its base from another language's table by these
      // two numbers; both must name something the package holds.
      if (r.BaseTable() >= in.languageCount) return Fault(PackageFault::DeltaBaseLanguage, at);
      FileTable base{in.fileTables[r.BaseTable()].data, in.fileTables[r.BaseTable()].size};
      // Records count from 0: a base table of 5 records accepts 0 to 4.
      if (r.BaseRecord() >= base.Count()) return Fault(PackageFault::DeltaBaseRecord, at);
    }
  }
  return Sound();
}

unsigned ChooseLanguageIn(uint8_t* const* blocks, const size_t* sizes, unsigned count, uint16_t want) {
  bool found = false;
  unsigned result = 0;
  for (unsigned i = 0; i < count; ++i) {
    LanguageBlock block{blocks[i], sizes[i]};
    Utf16Text name = block.LanguageName();
    if (!HasLangPrefix(name)) continue;
    // The first match in block order wins, but the loop goes on because the remaining names still
    // need their lists cut.
    if (!found && LangNameMatches(name, want)) {
      found = true;
      result = i;
    }
    size_t start = LangDisplayNameStart(name);
    if (start) {
      uint32_t offset = LoadU32(blocks[i] + LanguageBlockOffset::LanguageName);
      // start counts UTF-16 units and the offset counts bytes, hence the doubling: offset 200 with
      // start 9 becomes 218. This must follow the match, which needs the list that the new offset
      // leaves behind.
      StoreU32(blocks[i] + LanguageBlockOffset::LanguageName, uint32_t(offset + 2 * start));
    }
  }
  return result;
}
