// Writes the seed inputs of fuzz_catalogue: sound chunk sequences of the
// kinds the loader meets (one byte of mode first, then the chunks), so that
// the short fixed-time run starts from packages that reach the deep checks.
#include <cstdio>
#include <string>
#include <vector>

#include "format/backdrop_write.h"
#include "format/components_write.h"
#include "format/entries_write.h"
#include "setup/package/package_fixture.h"

using namespace qf::format;
using namespace pkgtest;

namespace {

// The mode byte is 1 for resume and 0 otherwise. A vector of pairs keeps the chunks in the order
// given and lets an id occur twice: the first seed holds two language blocks, each followed by its
// own file table.
Bytes Sequence(bool resume, const std::vector<std::pair<ChunkId, Bytes>>& chunks) {
  Bytes b{uint8_t(resume ? 1 : 0)};
  for (const auto& [id, body] : chunks) AppendChunk(b, id, body);
  AppendFileDataArea(b, 0);
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: catalogue_seeds <corpus folder>\n");
    return 2;
  }
  ComponentTreeModel tree;
  // The index returned for Core is passed on when Help is added, so Help hangs below Core and the
  // tree has a second level.
  uint16_t core = AppendComponent(tree, 0, ComponentModel{ComponentChosen, 0, 0, u"Core", u"The program"});
  AppendComponent(tree, core, ComponentModel{0, 0, 0, u"Help", u"Manuals"});
  RegistryEntryModel entry;
  entry.rootIndex = 1;
  entry.key = u"Software\\Fern";
  entry.valueName = u"Folder";
  entry.data = u"#InstallDir#";
  FileRecordModel delta = Record(u"b.txt");
  // Assigned rather than or-ed in, so Delta replaces whatever kind bits Record() set.
  delta.kindBits = RecordKind::Delta;
  delta.baseTable = 1;

  // Only the last seed has mode byte 1, and only there does a chunk, the extension library, come
  // before the setup header.
  const std::vector<Bytes> seeds = {
      Sequence(false, {{ChunkId::SetupHeader, Header()},
                       {ChunkId::LanguageBlock, Language(u"#Lang=0x409,0x809#English")},
                       {ChunkId::FileTable, Table({Record(u"a.txt"), delta})},
                       {ChunkId::ComponentTree, EncodeComponentTree(tree)},
                       {ChunkId::RegistryEntries, EncodeRegistryEntries({entry})},
                       {ChunkId::LanguageBlock, Language(u"#Lang=0x407#Deutsch")},
                       {ChunkId::FileTable, Table({Record(u"bin\\c.exe")})}}),
      Sequence(false, {{ChunkId::SetupHeader, Header()},
                       {ChunkId::BackdropSizes, EncodeBackdropSizes({{800, 600}, {1024, 768}})},
                       {ChunkId::LanguageBlock, Language()},
                       {ChunkId::SinglePageSettings, EncodeSinglePageSettings({3, 0})}}),
      Sequence(true, {{ChunkId::ExtensionLibrary, Bytes{0, 0, 0, 0, 'M', 'Z'}},
                      {ChunkId::SetupHeader, Header()},
                      {ChunkId::LanguageBlock, Language()}}),
  };
  // The files are named seed0 to seed2, and a rerun overwrites them. Binary mode keeps a 0x0A byte
  // from growing into two on Windows.
  for (size_t i = 0; i < seeds.size(); ++i) {
    std::string path = std::string(argv[1]) + "/seed" + std::to_string(i);
    FILE* f = std::fopen(path.c_str(), "wb");
    // fopen creates no folders, so a missing corpus folder ends here with 1, while wrong usage
    // gives 2.
    if (!f) return 1;
    std::fwrite(seeds[i].data(), 1, seeds[i].size(), f);
    std::fclose(f);
  }
  return 0;
}
