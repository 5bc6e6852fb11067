// libFuzzer target over the package body checks and the chunk walk. The
// first input byte picks a body kind, the rest is the body. Whatever a check
// accepts is then read completely through the in-place readers (so a check
// that lets an out-of-bounds offset through shows up under AddressSanitizer),
// and decoded and re-encoded through the writer half, which must agree.
// One kind patches sound sample bodies, so the deep paths are reached often.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "format/container.h"
#include "format/container_write.h"
#include "format/delta.h"
#include "format/delta_write.h"
#include "format/digests.h"
#include "format/digests_write.h"
#include "format/extension.h"
#include "format/filetable.h"
#include "format/filetable_write.h"
#include "format/header.h"
#include "format/header_write.h"
#include "format/language.h"
#include "format/language_write.h"

using namespace qf::format;

namespace {

// Volatile, so the stores have to happen and the compiler cannot drop the reads that feed them.
// Sums may wrap around, as the type is unsigned.
volatile uint32_t sink;

// Reads the text unit by unit and then the unit behind it, so that a text reaching out of its body
// is reported. With length 3 the terminator is loaded from byte offset 6. Null bytes skip that
// last load.
void Touch(const Utf16Text& t) {
  uint32_t s = 0;
  for (size_t i = 0; i < t.length; ++i) s += t.At(i);
  if (t.bytes) s += LoadU16(t.bytes + 2 * t.length);  // the terminator is inside the body
  sink = sink + s;
}

// A check that accepted a body promised that decoding it succeeds.
[[noreturn]] void Broken() {
  std::abort();
}

// A refused body ends here. An accepted one is read in place first, then decoded, encoded and
// decoded again. Models are compared, not bytes, so a foreign body may be laid out differently
// from the writer's own output.
void SetupHeaderBody(const uint8_t* d, size_t n) {
  if (!ValidateSetupHeader(d, n).ok()) return;
  SetupHeader h{d, n};
  sink = sink + h.Flags() + h.Flags2() + uint32_t(h.WizardWidth()) + h.WizardFont().FaceAt(0);
  Touch(h.InstalledKeyPath());
  Touch(h.RequiredFile());
  Touch(h.DownloadBase());
  SetupHeaderModel m;
  try {
    // Any standard exception counts as broken here, not just FormatError, because the check has
    // already accepted the body.
    m = DecodeSetupHeader({d, n});
  } catch (const std::exception&) {
    Broken();
  }
  // The face name may fill all 32 units in a foreign body; ours never does.
  if (m.wizardFont.faceName.size() >= 32) return;
  Bytes again = EncodeSetupHeader(m);
  if (!(DecodeSetupHeader(again) == m)) Broken();
}

void LanguageBody(const uint8_t* d, size_t n) {
  if (!ValidateLanguageBlock(d, n).ok()) return;
  LanguageBlock l{d, n};
  for (size_t f : {LanguageBlockOffset::ProductName, LanguageBlockOffset::LanguageName,
                   LanguageBlockOffset::DefaultFolder, LanguageBlockOffset::FolderRegistryKey,
                   LanguageBlockOffset::FolderRegistryValue, LanguageBlockOffset::FolderIniFile,
                   LanguageBlockOffset::FolderIniSection, LanguageBlockOffset::FolderIniKey})
    Touch(l.Text(f));
  // The bound is inclusive on purpose: Group is also asked for index kMessageGroupCount and must
  // still give a view that can be counted and read.
  for (unsigned g = 0; g <= kMessageGroupCount; ++g) {
    MessageGroupView group = l.Group(g);
    uint32_t count = group.Count();
    for (uint32_t i = 0; i <= count && i < 40; ++i) Touch(group.Message(uint16_t(i)));
    if (count) Touch(group.Message(uint16_t(count - 1)));
    Touch(group.Message(uint16_t(count)));
  }
  uint32_t ids[4];
  Utf16Text name = l.LanguageName();
  sink = sink + uint32_t(ParseLangIds(name, ids, 4) + LangDisplayNameStart(name) +
                         LangNameMatches(name, 0x409) + l.PageCount());
  LanguageBlockModel m;
  try {
    m = DecodeLanguageBlock({d, n});
  } catch (const std::exception&) {
    Broken();
  }
  if (!(DecodeLanguageBlock(EncodeLanguageBlock(m)) == m)) Broken();
}

void FileTableBody(const uint8_t* d, size_t n) {
  if (!ValidateFileTable(d, n).ok()) return;
  FileTable t{d, n};
  FileRecord r = t.First();
  // The step also runs after the last record, so Next has to cope with a record that has no
  // successor; its result is then not used.
  for (uint32_t i = 0; i < t.Count(); ++i, r = FileTable::Next(r)) {
    sink = sink + uint32_t(r.DataOffset() + r.Size()) + r.FileFlags() + r.ExtensionValue(0);
    // Version and time fields are read only after the record says it has them, and the loops below
    // stop at the record's own counts.
    if (r.HasVersionBlock()) sink = sink + r.FileLanguageId();
    if (r.HasFileTimes()) sink = sink + uint32_t(r.FileTime(2));
    for (unsigned s = 0; s < r.ShortcutCount(); ++s)
      sink = sink + r.ShortcutFlags(s) + r.ShortcutIconIndex(s);
    for (unsigned k = 0; k < r.StringCount(); ++k) Touch(r.String(k));
  }
  sink = sink + t.HasUninstallerRecord();
  FileTableModel m;
  try {
    m = DecodeFileTable({d, n});
  } catch (const std::exception&) {
    Broken();
  }
  if (!(DecodeFileTable(EncodeFileTable(m)) == m)) Broken();
}

// Tries three small formats on the same bytes, independently: a refusal by one does not keep the
// next from running.
void SmallBodies(const uint8_t* d, size_t n) {
  if (ValidateSinglePageSettings(d, n, 16).ok()) sink = sink + LoadSinglePageSettings(d).fixedPage;
  if (ValidateDataFileDigests(d, n).ok()) {
    DataFileDigests g{d, n};
    // Looking up an entry's offset must lead back to that very entry. Accepted digests therefore
    // cannot hold one offset twice, since Find could answer with just one of the two.
    for (uint32_t i = 0; i < g.Count(); ++i)
      if (g.Find(g.DataOffset(i)) != g.Digest(i)) Broken();
    sink = sink + (g.Find(12345) != nullptr);
    // There is no try block here, so an exception from decoding accepted digests stays uncaught
    // and ends the process, which libFuzzer reports as well.
    if (!(DecodeDataFileDigests(EncodeDataFileDigests(DecodeDataFileDigests({d, n}))) ==
          DecodeDataFileDigests({d, n})))
      Broken();
  }
  ExtensionImage image = ExtensionLibraryImage(d, n);
  if (image.size) sink = sink + image.bytes[image.size - 1];
}

void Body(uint16_t id, const uint8_t* d, size_t n) {
  switch (ChunkId(id)) {
    case ChunkId::SetupHeader:
      SetupHeaderBody(d, n);
      break;
    case ChunkId::LanguageBlock:
      LanguageBody(d, n);
      break;
    case ChunkId::FileTable:
      FileTableBody(d, n);
      break;
    // Ids without a case of their own, unknown ones included, end up here.
    default:
      SmallBodies(d, n);
      break;
  }
}

void Package(const uint8_t* d, size_t n) {
  ChunkWalk walk(d, n, 0);
  ChunkHeader h;
  size_t body;
  while (walk.Next(&h, &body)) {
    // Once the walk has ended, body is where the data area starts. Its size field is loaded only
    // if the remaining bytes hold it; the subtraction relies on body not exceeding n, or it would
    // wrap.
    if (walk.ended) {
      if (n - body >= kDataSizeFieldSize) sink = sink + DataAreaFits(body, LoadU64(d + body), n);
      break;
    }
    Body(h.id, d + body, size_t(h.length));
  }
  if (n > kReservedOffset)
    sink = sink + uint32_t(FindMarkerInWindow(d + kReservedOffset, n - kReservedOffset));
  // This input was not checked before, so FormatError is a proper refusal. Any other exception
  // escapes and ends the run.
  try {
    DecodePackage({d, n});
  } catch (const FormatError&) {
  }
}

void Delta(const uint8_t* d, size_t n) {
  // Two blocks (control, literals) against a base made of the rest.
  ByteView v(d, n);
  DeltaBlockHeader c, l;
  if (!ReadDeltaBlockHeader(v, &c)) return;
  // A block of size 0 takes no stored bytes, whatever its storedSize says. The lengths passed to
  // ApplyDeltaToBytes follow the same rule.
  const uint8_t* control = v.Bytes(c.size ? c.storedSize : 0);
  if (!ReadDeltaBlockHeader(v, &l)) return;
  const uint8_t* literals = v.Bytes(l.size ? l.storedSize : 0);
  if (v.failed) return;
  const uint8_t* base = d + v.pos;
  size_t baseSize = v.Remaining();
  try {
    Bytes out = ApplyDeltaToBytes({base, baseSize}, {control, c.size ? c.storedSize : 0u},
                                  {literals, l.size ? l.storedSize : 0u});
    sink = sink + uint32_t(out.size());
  } catch (const FormatError&) {
  }
  // The writer half reads the first block again from the start of the input, with its own
  // position.
  size_t pos = 0;
  try {
    DecodeDeltaBlock({d, n}, &pos);
  } catch (const FormatError&) {
  }
}

void Texts(const uint8_t* d, size_t n) {
  // An odd last byte is dropped: 7 bytes give 3 units. No terminator is promised behind them, so
  // the functions must keep to the length.
  Utf16Text t{d, n / 2};
  uint32_t ids[8];
  sink = sink + uint32_t(IsSafeRelativeName(t) + ParseLangIds(t, ids, 8) + LangDisplayNameStart(t) +
                         LangNameMatches(t, uint16_t(n)));
}

// Sound bodies built with the writers, so that patched copies of them reach
// the deep paths of the readers.
struct Samples {
  Bytes header, language, table, package;
};

const Samples& GetSamples() {
  // Built once, at the first call, and shared by all later runs, so callers must copy a sample
  // before changing it.
  static const Samples samples = [] {
    Samples s;
    SetupHeaderModel h;
    h.wizardFont.faceName = u"Tahoma";
    ControlRecord button;
    button.Kind = 3;
    button.Id = 1;
    h.buttonBarControls = {button, button};
    PageLayoutModel layout;
    layout.PageControls = {button};
    layout.BannerControls = {button, button};
    h.pageLayouts[0] = layout;
    h.pageLayouts[5] = layout;
    h.installedKeyPath = u"Software\\Sample";
    h.downloadBase = u"https://example.invalid/";
    s.header = EncodeSetupHeader(h);

    LanguageBlockModel l;
    l.productName = u"Sample";
    l.languageName = u"#Lang=0x409;0x809#English";
    l.defaultFolder = u"#parent#";
    l.folderIniKey = u"";
    l.pageSequence = {0, 3, 5, 6};
    l.messageGroups[0] = MessageGroupModel{u"a", u"", u"bc"};
    l.messageGroups[7] = MessageGroupModel{u"x", u"y"};
    s.language = EncodeLanguageBlock(l);

    FileTableModel t;
    FileRecordModel r;
    r.relativeName = u"bin\\tool.exe";
    r.fileFlags = FileFlags::CompareVersion | FileFlags::HasFileTimes;
    r.extensionValues = {1, 2};
    r.shortcuts = {{0, 1, u"#Desktop#", u"Tool.lnk", u"", u"icon.ico"}};
    t.records = {r, r};
    t.records[1].relativeName = u"readme.txt";
    t.records[1].shortcuts.clear();
    s.table = EncodeFileTable(t);

    // The marker starts at offset 1100. Patched uses the same number to find the first chunk, so
    // both must change together.
    s.package.assign(1100, 0);
    AppendMarker(s.package);
    AppendChunk(s.package, ChunkId::SetupHeader, s.header);
    AppendChunk(s.package, ChunkId::LanguageBlock, s.language);
    AppendChunk(s.package, ChunkId::FileTable, s.table);
    AppendChunk(s.package, ChunkId::SinglePageSettings, EncodeSinglePageSettings({0, 0}));
    AppendFileDataArea(s.package, 3);
    PutBytes(s.package, "abc", 3);
    return s;
  }();
  return samples;
}

// Patches a sample at the positions the input names: (u16 position, value) pairs.
void Patched(const uint8_t* d, size_t n) {
  if (n < 1) return;
  const Samples& s = GetSamples();
  const Bytes* pick[] = {&s.header, &s.language, &s.table, &s.package};
  Bytes body = *pick[d[0] % 4];
  size_t i = 1;
  // Each three bytes set one position, low byte first: 05 01 FF writes 255 at position 261. The
  // modulo keeps positions inside the body.
  for (; i + 3 <= n; i += 3) body[(size_t(d[i]) | (size_t(d[i + 1]) << 8)) % body.size()] = d[i + 2];
  // One or two bytes may be left over; the first cuts 0 to 7 bytes, so a value of 10 cuts 2.
  if (i < n) body.resize(body.size() - d[i] % 8);  // sometimes cut the end
  switch (d[0] % 4) {
    case 0:
      SetupHeaderBody(body.data(), body.size());
      break;
    case 1:
      LanguageBody(body.data(), body.size());
      break;
    case 2:
      FileTableBody(body.data(), body.size());
      break;
    default:
      // Starting behind the marker puts the walk straight on the first chunk. The second call sees
      // the whole file, zeros and marker included.
      Package(body.data() + 1100 + kMarkerSize, body.size() - 1100 - kMarkerSize);
      Package(body.data(), body.size());
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // libFuzzer's buffer ends exactly at the input's end, so reading one byte
  // past the body is caught; the one-byte selector keeps bodies unaligned.
  const uint8_t* d = data + 1;
  size_t n = size - 1;
  switch (data[0] % 8) {
    case 0:
      SetupHeaderBody(d, n);
      break;
    case 1:
      LanguageBody(d, n);
      break;
    case 2:
      FileTableBody(d, n);
      break;
    case 3:
      SmallBodies(d, n);
      break;
    case 4:
      Package(d, n);
      break;
    case 5:
      Delta(d, n);
      break;
    case 6:
      Texts(d, n);
      break;
    case 7:
      Patched(d, n);
      break;
  }
  return 0;
}
