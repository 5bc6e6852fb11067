// libFuzzer target over the loader's pure half, driven the way the loader
// drives it: the input is a chunk sequence; each chunk goes through the
// catalogue walk, each body the walk loads through its check (and is kept
// only when sound), the backdrop choice sets the countdown, and at the end
// the checks across bodies run, the language choice rewrites the names, and
// every message of every kept language is read. Whatever the checks accept
// is read in place, so a check that lets an outside offset through shows up
// under AddressSanitizer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/backdrop.h"
#include "format/components.h"
#include "format/container.h"
#include "format/filetable.h"
#include "format/language.h"
#include "package/checks.h"

using namespace qf::format;

namespace {

volatile uint32_t sink;

void Touch(const Utf16Text& t) {
  uint32_t s = 0;
  for (size_t i = 0; i <= t.length && t.bytes; ++i) s += t.At(i);  // the terminator too
  sink = sink + s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  CatalogueState state;
  state.resume = data[0] & 1;
  ChunkWalk walk(data + 1, size - 1, 0);

  std::vector<uint8_t> header;
  std::vector<uint8_t> blocks[kMaxLanguages];
  std::vector<uint8_t> tables[kMaxLanguages];
  bool hasSinglePage = false;
  SinglePageSettings page;

  ChunkHeader h;
  size_t at = 0;
  bool refused = false;
  while (!refused && walk.Next(&h, &at)) {
    ChunkAction action = ClassifyChunk(state, h.id, h.length);
    if (action == ChunkAction::DataArea || action == ChunkAction::Refuse) break;
    if (action == ChunkAction::Skip) continue;
    const uint8_t* body = walk.data + at;
    size_t n = size_t(h.length);
    if (action == ChunkAction::ReadSinglePage) {
      if (n < kSinglePageSettingsSize) break;
      page = LoadSinglePageSettings(body);
      hasSinglePage = true;
      continue;
    }
    std::vector<uint8_t> copy(body, body + n);
    if (!ValidateChunkBody(h.id, copy.data(), copy.size()).ok()) break;
    if (copy != std::vector<uint8_t>(body, body + n)) __builtin_trap();  // checks leave bodies as stored
    switch (ChunkId(h.id)) {
      case ChunkId::SetupHeader:
        header = copy;
        break;
      case ChunkId::LanguageBlock:
        blocks[state.language] = copy;
        break;
      case ChunkId::FileTable:
        tables[state.language] = copy;
        break;
      case ChunkId::BackdropSizes:
        state.backdropCountdown = ChooseBackdropBitmap(BackdropSizes{copy.data()}, 1024, 768);
        break;
      case ChunkId::ComponentTree: {
        std::vector<uint32_t> index(ComponentTreeCount(copy.data(), copy.size()));
        if (!ValidateComponentTree(copy.data(), copy.size(), index.data(), index.size()).ok()) refused = true;
        ComponentRecordView r;
        for (uint32_t offset : refused ? std::vector<uint32_t>{} : index) {
          ReadComponentRecord(copy.data(), copy.size(), offset, r);
          Touch(r.name);
          Touch(r.description);
        }
        break;
      }
      default:
        break;
    }
  }

  PackageCheckInput in;
  in.header = {header.empty() ? nullptr : header.data(), header.size()};
  unsigned count = 0;
  while (count < kMaxLanguages && !blocks[count].empty()) ++count;
  in.languageCount = count;
  for (unsigned i = 0; i < count; ++i) {
    in.blocks[i] = {blocks[i].data(), blocks[i].size()};
    in.fileTables[i] = {tables[i].empty() ? nullptr : tables[i].data(), tables[i].size()};
  }
  in.hasSinglePage = hasSinglePage;
  in.singlePage = page;
  if (!ValidatePackage(in).ok()) return 0;

  uint8_t* pointers[kMaxLanguages];
  size_t sizes[kMaxLanguages];
  for (unsigned i = 0; i < count; ++i) {
    pointers[i] = blocks[i].data();
    sizes[i] = blocks[i].size();
  }
  unsigned chosen = ChooseLanguageIn(pointers, sizes, count, 0x409);
  if (chosen >= count) __builtin_trap();
  for (unsigned i = 0; i < count; ++i) {
    LanguageBlock block{blocks[i].data(), blocks[i].size()};
    Touch(block.LanguageName());
    for (unsigned g = 0; g < kMessageGroupCount; ++g) {
      MessageGroupView group = block.Group(g);
      for (uint32_t k = 0; k < group.Count(); ++k) Touch(group.Message(uint16_t(k)));
    }
    FileTable table{in.fileTables[i].data, in.fileTables[i].size};
    FileRecord r = table.First();
    for (uint32_t k = 0; k < table.Count(); ++k, r = FileTable::Next(r))
      for (unsigned s = 0; s < r.StringCount(); ++s) Touch(r.String(s));
  }
  return 0;
}
