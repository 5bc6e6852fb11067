// The package loader's decisions and checks that need no system calls: what
// to do with each chunk of the catalogue, the check of each loaded body, the
// checks across bodies once the whole catalogue has been read, and the choice
// of a language by the user's language identifier. Pure C++, so the host tree
// tests and fuzzes them under the sanitizers; loader.cpp does the file work.
#pragma once
#include <cstddef>
#include <cstdint>

#include "format/bytes.h"
#include "format/container.h"

// What the loader does with a chunk it has just read the header of.
enum class ChunkAction : uint8_t {
  Skip,            // go on with the next header without reading the body
  Load,            // read the body into the slot of its id (per-language ids: the current language)
  OpenLanguage,    // a LanguageBlock: the language index has moved on; read its body into the new slot
  ReadSinglePage,  // read the two u16 fields of SinglePageSettings from the stored body
  DataArea,        // the FileDataArea: note where the file data starts and end the loop
  Refuse,          // the package is invalid (CatalogueState::fault says why)
};

// The state of the walk over the catalogue.
struct CatalogueState {
  int language = -1;           // index of the language that per-language chunks belong to
  int backdropCountdown = -1;  // BackdropBitmap chunks still to skip before the chosen one; -1 = none to load
  bool resume = false;         // resume mode: the backdrop, page bitmaps and extension library are skipped
  bool extensionSeen = false;  // an ExtensionLibrary body was taken; later ones are ignored
  const char* fault = nullptr;  // why the walk refused the package
};

// Faults of the walk and of the checks across bodies.
namespace PackageFault {
inline constexpr char TooManyLanguages[] = "the package has more than 16 languages";
inline constexpr char PerLanguageFirst[] = "a per-language chunk comes before the first LanguageBlock";
inline constexpr char NoSetupHeader[] = "the package has no SetupHeader";
inline constexpr char NoLanguage[] = "the package has no LanguageBlock";
inline constexpr char SinglePageTooShort[] = "SinglePageSettings body is shorter than its two fields";
inline constexpr char SinglePageLanguage[] = "SinglePageSettings names a language the package does not have";
inline constexpr char FixedPageType[] = "SinglePageSettings fixedPage is not a page type";
inline constexpr char FixedPageLayout[] = "SinglePageSettings fixedPage has no page layout";
inline constexpr char SequenceLayout[] = "a page type of a PageSequence has no page layout";
inline constexpr char UninstallerWithoutProgram[] =
    "a file table holds an uninstaller record but the package has no UninstallerProgram";
inline constexpr char DeltaBaseLanguage[] = "a delta record names a base table the package does not have";
inline constexpr char DeltaBaseRecord[] = "a delta record names a base record its base table does not have";
}  // namespace PackageFault

// Decides what to do with a chunk and moves the state on: a LanguageBlock
// opens the next language slot, a chunk of length 0 is skipped unless it is
// the FileDataArea, the resume mode skips what a resume does not use, a second
// ExtensionLibrary is ignored, and of the BackdropBitmap chunks only the one
// that the countdown reaches is loaded. A 17th LanguageBlock and a
// per-language chunk before the first LanguageBlock refuse the package.
// The caller sets backdropCountdown after it has read a BackdropSizes body.
ChunkAction ClassifyChunk(CatalogueState& state, uint16_t id, uint64_t length);

// Checks one body as loaded, with the format's check for its kind: every
// offset, count and length inside the body. Entry lists are unscrambled for
// the check and scrambled back, so the body is left as it is stored. Bodies
// that are used as they stand (the extension library, its data, the
// uninstaller program) and ids without a check are sound. Component trees are
// checked where their index is built (ValidateComponentTree needs its storage).
qf::format::Validation ValidateChunkBody(uint16_t id, uint8_t* body, size_t size);

// A loaded body: where it is and how long.
struct BodyRef {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// What the checks across bodies look at once the catalogue has been read.
struct PackageCheckInput {
  BodyRef header;                                 // SetupHeader; data null when the package has none
  unsigned languageCount = 0;                     // LanguageBlocks loaded
  BodyRef blocks[qf::format::kMaxLanguages];      // LanguageBlock of each language
  BodyRef fileTables[qf::format::kMaxLanguages];  // FileTable of each language (data null: none)
  bool hasSinglePage = false;                     // a SinglePageSettings chunk was read
  qf::format::SinglePageSettings singlePage;      // its fields
  bool hasUninstallerProgram = false;             // an UninstallerProgram body was loaded
};

// The checks across bodies: a SetupHeader and at least one language; the
// fixed page and every page type of every PageSequence have a layout; the
// language that SinglePageSettings names exists; an uninstaller record needs
// the UninstallerProgram; a delta record's base table and base record exist.
// Each body has passed ValidateChunkBody before.
qf::format::Validation ValidatePackage(const PackageCheckInput& input);

// Chooses the language for the user language `want`: the first language whose
// LanguageName lists it in a `#Lang=` list; 0 when none does or there is no
// language. Every name with the prefix loses it and its list: the block's
// LanguageName offset is moved to the text after the first hash sign (when
// there is one after the first character), so the language page shows the
// plain name. Only languages not yet matched are searched; names are cut in
// every language. The blocks have been checked.
unsigned ChooseLanguageIn(uint8_t* const* blocks, const size_t* sizes, unsigned count, uint16_t want);
