// A package that the builder makes from a project with every part a package
// can hold loads, and every stream of its file data decompresses to the size
// and checksum its file record announces, also when the data is split over
// continuation volumes, and when large files were compressed in pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "builder/build.h"
#include "builder/builder_fixture.h"
#include "base/fileutil.h"
#include "format/filetable.h"
#include "format/stream.h"
#include "package/loader.h"
#include "package/messages.h"
#include "package/stream.h"
#include "package/volumes.h"
#include "setup/package/compress_fixture.h"
#include "setup/package/wine_package_fixture.h"

using namespace qf::format;
using namespace pkgtest;
namespace B = qf::builder;

namespace {

class BuiltPackage : public PackageTest {
 protected:
  // Writes the setup, its volumes and external files, and loads it.
  bool Build(const B::BuildOptions& options) {
    B::InMemorySetup s = B::BuildSetupInMemory(B::testing::RichProject(), options);
    volumes_ = s.volumes.size();
    for (size_t i = 0; i < s.volumes.size(); ++i) {
      wchar_t name[32];
      wsprintfW(name, L"setup.D%02u", unsigned(i + 1));
      WriteBytes(folder_ / name, s.volumes[i]);
    }
    Place(s.setup);
    return LoadSetupPackage();
  }

  // Reads the file data in order and decompresses each stream of the
  // language's records that lies in the package's own data.
  void CheckStreams(unsigned language) {
    FileTable table = FileTableOf(language);
    std::vector<FileRecord> records;
    for (uint32_t i = 0; i < table.Count(); ++i) {
      FileRecord r = table.At(i);
      if (r.KindBits() & RecordKind::Delta) continue;  // its stream is delta data, rebuilt elsewhere
      if (r.FileFlags() & (FileFlags::ExternalData | FileFlags::FolderRecord | FileFlags::FromSourceFolder |
                           FileFlags::SourceFile))
        continue;
      records.push_back(r);
    }
    std::sort(records.begin(), records.end(),
              [](FileRecord a, FileRecord b) { return a.DataOffset() < b.DataOffset(); });
    ASSERT_FALSE(records.empty());

    ASSERT_TRUE(OpenDataArea());
    HANDLE source = dataAreaFile;
    uint64_t position = 0;
    for (FileRecord r : records) {
      if (r.DataOffset() < position) continue;  // identical files share one stream
      std::vector<uint8_t> skip(size_t(r.DataOffset() - position));
      if (!skip.empty()) {
        ASSERT_EQ(0, ReadSourceBytes(&source, skip.data(), uint32_t(skip.size())));
      }
      HANDLE target = CreateFileForWrite((folder_ / L"out.bin").c_str());
      uint64_t written = 0;
      uint32_t checksum = 0;
      std::u16string name = TextToString(r.RelativeName());
      std::string label(name.begin(), name.end());
      EXPECT_EQ(StreamResult::Ok, DecompressToFile(target, &source, r.StoredSize(), &written, &checksum))
          << label;
      CloseFile(target);
      EXPECT_EQ(r.Size(), written) << label;
      EXPECT_EQ(r.Checksum(), checksum) << label;
      position = r.DataOffset() + r.StoredSize();
    }
    CloseDataArea();
  }

  size_t volumes_ = 0;
};

TEST_F(BuiltPackage, LoadsAndItsStreamsDecompress) {
  ASSERT_TRUE(Build(B::testing::TestOptions())) << (setupPackage.fault ? setupPackage.fault : "");
  const SetupPackage& p = setupPackage;
  EXPECT_EQ(2u, p.languageCount);
  EXPECT_NE(nullptr, p.extensionLibrary.data);
  EXPECT_NE(nullptr, p.uninstallerProgram.data);
  EXPECT_NE(nullptr, p.pageBitmaps.data);
  EXPECT_EQ(4, p.languages[0].componentCount) << "the root and three components";
  EXPECT_TRUE(boxes.empty());
  SelectLanguage(0);
  EXPECT_STREQ(L"Fernpad Setup", GetMessageText(7, 0));
  CheckStreams(0);
  CheckStreams(1);
}

TEST_F(BuiltPackage, DataSplitOverVolumes) {
  B::BuildOptions options = B::testing::TestOptions();
  options.volumeBreaks = {30000, 60000, 100000};
  ASSERT_TRUE(Build(options)) << (setupPackage.fault ? setupPackage.fault : "");
  ASSERT_GE(volumes_, 2u);
  EXPECT_EQ(30000u, setupPackage.dataSize);
  CheckStreams(0);
}

// Large files are compressed in pieces on all threads and joined into one
// stream each (zlib pieces behind one header, bzip2 blocks behind one);
// the runtime's decoders read them as any other stream.
TEST_F(BuiltPackage, FilesCompressedInPiecesDecompress) {
  B::Project p;
  p.product.name = "Fernpad";
  auto add = [&](const char* name, std::vector<uint8_t> content, B::Compression method, int level) {
    B::FileSpec f;
    f.name = name;
    f.content.bytes = std::move(content);
    f.compression = method;
    f.level = level;
    p.files.push_back(f);
  };
  std::vector<uint8_t> runs(6000000, 0);  // at level 1 about 5 MB of it make one block
  for (size_t i = 0; i < runs.size(); i += 300001) runs[i] = uint8_t(i);
  add("zlib.bin", MixedContent(2600000, 1), B::Compression::Zlib, 9);
  add("stored.bin", MixedContent(2200000, 2), B::Compression::Zlib, 0);
  add("bzip2.bin", MixedContent(2600000, 3), B::Compression::Bzip2, 9);
  add("runs.bin", runs, B::Compression::Bzip2, 1);
  B::InMemorySetup s = B::BuildSetupInMemory(p, B::testing::TestOptions());
  Place(s.setup);
  ASSERT_TRUE(LoadSetupPackage()) << (setupPackage.fault ? setupPackage.fault : "");
  SelectLanguage(0);
  EXPECT_EQ(4u, FileTableOf(0).Count());
  CheckStreams(0);
}

}  // namespace
