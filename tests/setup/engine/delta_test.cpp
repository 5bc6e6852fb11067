// Delta files rebuilt under Wine from a package the builder made: bases in
// another language's table, in the delta's own table and copied from the
// setup's folder, delta data that runs from the package file into its first
// continuation volume, progress, file times; and every failure, which must
// leave the base file as it was and no half-written output behind.
#include "engine/delta.h"
#include "engine/stepio.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "builder/build.h"
#include "actions/runlist.h"
#include "builder/builder_fixture.h"
#include "install/driver.h"
#include "base/fileutil.h"
#include "format/filetable.h"
#include "format/stream.h"
#include "package/loader.h"
#include "package/stream.h"
#include "package/volumes.h"
#include "setup/package/wine_package_fixture.h"
#include "base/runcontrol.h"

using namespace qf::format;
using namespace pkgtest;
namespace B = qf::builder;

namespace {

Bytes Lines(size_t n, uint32_t seed) {
  Bytes b;
  uint32_t x = seed * 2654435761u + 1;
  for (size_t line = 0; b.size() < n; ++line) {
    x = x * 1103515245u + 12345u;
    std::string s = "line " + std::to_string(line) + ": value " + std::to_string(x % 100000) + "\r\n";
    b.insert(b.end(), s.begin(), s.end());
  }
  b.resize(n);
  return b;
}

Bytes Edited(Bytes b, size_t at, size_t erase, const std::string& insert) {
  b.erase(b.begin() + ptrdiff_t(at), b.begin() + ptrdiff_t(at + erase));
  b.insert(b.begin() + ptrdiff_t(at), insert.begin(), insert.end());
  return b;
}

std::vector<unsigned> shownProgress;
void RecordProgress(unsigned percent) {
  shownProgress.push_back(percent);
}

bool FileThere(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

Bytes ReadAll(const std::wstring& path) {
  HANDLE f = OpenFile(path.c_str(), GENERIC_READ);
  Bytes b;
  if (f == INVALID_HANDLE_VALUE) return b;
  b.resize(size_t(GetFileLength(f)));
  if (!b.empty()) ReadFileExact(f, b.data(), DWORD(b.size()));
  CloseFile(f);
  return b;
}

std::u16string NameOf(const FileRecord& r) {
  Utf16Text t = r.RelativeName();
  std::u16string s;
  for (size_t i = 0; i < t.length; ++i) s.push_back(t.At(i));
  return s;
}

class Delta : public PackageTest {
 protected:
  void SetUp() override {
    PackageTest::SetUp();
    boxAnswer = IDNO;
    shownProgress.clear();
    runWaitHooks.setProgress = RecordProgress;
    PageResult = 0;
  }
  void TearDown() override {
    PackageTest::TearDown();
  }

  // Two languages. The German help and data files are deltas whose bases the
  // builder finds in the English table (the data file's base is copied from
  // the setup's folder); notes.txt, read from disk so that it has file times,
  // is a delta against readme.txt in each language's own table.
  B::Project MakeProject() {
    help_ = Lines(300000, 1);
    data_ = B::testing::Noise(50000, 2);
    readme_ = Lines(40000, 3);
    expected_.clear();
    B::Project p;
    p.product.name = "Delta Test";
    B::LanguageSpec en, de;
    en.id = "en";
    de.id = "de";
    p.languages = {en, de};
    auto file = [&](const std::string& name, const Bytes& bytes, std::vector<std::string> languages) {
      B::FileSpec f;
      f.name = name;
      f.content.bytes = bytes;
      f.languages = std::move(languages);
      return f;
    };
    p.files.push_back(file("readme.txt", readme_, {}));
    p.files.push_back(file("docs\\help.txt", help_, {"en"}));
    B::FileSpec deHelp =
        file("docs\\help.txt", Edited(Edited(help_, 250000, 40, "geaendert"), 1000, 0, "neu"), {"de"});
    deHelp.deltaBase = "docs\\help.txt";
    expected_[{1, u"docs\\help.txt"}] = *deHelp.content.bytes;
    p.files.push_back(deHelp);
    B::FileSpec enData = file("data.bin", data_, {"en"});
    enData.fromSourceFolder = true;
    p.files.push_back(enData);
    Bytes deDataBytes = data_;
    deDataBytes[777] ^= 0x11;
    B::FileSpec deData = file("data.bin", deDataBytes, {"de"});
    deData.deltaBase = "data.bin";
    expected_[{1, u"data.bin"}] = deDataBytes;
    p.files.push_back(deData);
    Bytes notes = Edited(readme_, 20000, 0, "a new line\r\n");
    std::string source = std::string(folder_.path().begin(), folder_.path().end()) + "\\notes-source.txt";
    EXPECT_TRUE(WriteBytes(folder_ / L"notes-source.txt", notes));
    B::FileSpec notesFile;
    notesFile.content.path = source;
    notesFile.name = "notes.txt";
    notesFile.deltaBase = "readme.txt";
    p.files.push_back(notesFile);
    expected_[{0, u"notes.txt"}] = notes;
    expected_[{1, u"notes.txt"}] = notes;
    return p;
  }

  // Builds the package with the German help's delta data split between the
  // package file and its first volume, writes it with the English data file
  // beside it, and loads it.
  void BuildAndLoad() {
    B::BuildOptions o = B::testing::TestOptions();
    B::InMemorySetup probe = B::BuildSetupInMemory(MakeProject(), o);
    Place(probe.setup);
    ASSERT_TRUE(LoadSetupPackage());
    FileRecord deHelp = Find(1, u"docs\\help.txt");
    ASSERT_TRUE(deHelp.KindBits() & RecordKind::Delta);
    uint64_t split = deHelp.DataOffset() + deHelp.StoredSize() / 2;
    FreeSetupPackage();
    o.volumeBreaks = {split};
    B::InMemorySetup s = B::BuildSetupInMemory(MakeProject(), o);
    ASSERT_EQ(s.volumes.size(), 1u);
    ASSERT_TRUE(WriteBytes(folder_ / L"setup.D01", s.volumes[0]));
    ASSERT_TRUE(WriteBytes(folder_ / L"data.bin", data_));
    Place(s.setup);
    ASSERT_TRUE(LoadSetupPackage());
    ASSERT_TRUE(OpenDataArea());
  }

  FileRecord Find(unsigned language, const std::u16string& name) {
    FileTable t = FileTableOf(language);
    for (uint32_t i = 0; i < t.Count(); ++i)
      if (NameOf(t.At(i)) == name) return t.At(i);
    ADD_FAILURE() << "no record";
    return t.At(0);
  }

  // What the extraction step does before ApplyDelta: the base's content in
  // the temporary file next to the destination, the destination in WorkPath.
  std::wstring PrepareBase(const FileRecord& record) {
    // The file data is read from its start again: a base may lie before the
    // volume the previous case ended in.
    CloseDataArea();
    EXPECT_TRUE(OpenDataArea());
    std::u16string name = NameOf(record);
    std::wstring leaf(name.begin() + ptrdiff_t(name.rfind(u'\\') + 1), name.end());
    std::wstring destination = folder_ / (L"dest-" + leaf);
    lstrcpynW(workBuffers.WorkPath, destination.c_str(), kPathChars);
    workBuffers.WorkPath[lstrlenW(workBuffers.WorkPath) + 1] = 0;
    std::wstring temporary = folder_ / (L"dest-" + leaf.substr(0, leaf.rfind(L'.')) + L".$$A");
    FileRecord base = FileTableOf(record.BaseTable()).At(record.BaseRecord());
    if (base.FileFlags() & FileFlags::FromSourceFolder) {
      EXPECT_TRUE(
          CopyFileW((folder_ / std::wstring(name.begin(), name.end())).c_str(), temporary.c_str(), FALSE));
      return temporary;
    }
    EXPECT_EQ(0, SeekFileData(base.DataOffset()));
    HANDLE out = CreateFileForWrite(temporary.c_str());
    uint64_t written = 0;
    uint32_t checksum = 0;
    EXPECT_EQ(0, DecompressToFile(out, &dataAreaFile, base.StoredSize(), &written, &checksum));
    CloseFile(out);
    EXPECT_EQ(written, base.Size());
    EXPECT_EQ(checksum, base.Checksum());
    return temporary;
  }

  // Overwrites the start of the record's delta data in setup.exe, or in
  // setup.D01 when it lies there.
 public:
  void PatchDeltaData(const FileRecord& record, const Bytes& bytes) {
    ASSERT_LE(bytes.size(), record.StoredSize());
    CloseDataArea();
    bool inPackage = record.DataOffset() < setupPackage.dataSize;
    std::wstring file = folder_ / (inPackage ? L"setup.exe" : L"setup.D01");
    uint64_t at = inPackage ? setupPackage.dataAreaPosition + 8 + record.DataOffset()
                            : 8 + record.DataOffset() - setupPackage.dataSize;
    Bytes content = ReadAll(file);
    ASSERT_LE(at + bytes.size(), content.size());
    std::copy(bytes.begin(), bytes.end(), content.begin() + ptrdiff_t(at));
    ASSERT_TRUE(WriteBytes(file, content));
    ASSERT_TRUE(OpenDataArea());
  }

 protected:
  std::wstring ErrorFile() const { return workBuffers.currentFileName; }

  Bytes help_, data_, readme_;
  std::map<std::pair<unsigned, std::u16string>, Bytes> expected_;
};

TEST_F(Delta, RebuildsEveryDeltaRecordOfABuiltPackage) {
  BuildAndLoad();
  struct Case {
    unsigned language;
    const char16_t* name;
    unsigned baseTable;  // where the builder put the base
  };
  const Case cases[] = {
      {0, u"notes.txt", 0},       // base in the same table
      {1, u"docs\\help.txt", 0},  // base in the English table; data runs into setup.D01
      {1, u"data.bin", 0},        // base copied from the setup's folder
      {1, u"notes.txt", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    FileRecord r = Find(c.language, c.name);
    ASSERT_TRUE(r.KindBits() & RecordKind::Delta);
    EXPECT_EQ(r.BaseTable(), c.baseTable);
    std::wstring base = PrepareBase(r);
    shownProgress.clear();
    ASSERT_TRUE(ApplyDelta(r, base.c_str(), 10, 60)) << "resultCode " << runControl.resultCode;
    EXPECT_EQ(runControl.resultCode, 0);
    EXPECT_TRUE(ReadAll(base) == expected_.at({c.language, c.name}));
    std::wstring output = base.substr(0, base.size() - 4) + L".$AA";
    EXPECT_FALSE(FileThere(output));
    for (size_t i = 0; i < shownProgress.size(); ++i) {
      EXPECT_GT(shownProgress[i], 10u);
      EXPECT_LE(shownProgress[i], 60u);
      if (i) {
        EXPECT_GT(shownProgress[i], shownProgress[i - 1]);
      }
    }
    if (r.HasFileTimes()) {
      HANDLE f = OpenFile(base.c_str(), GENERIC_READ);
      FILETIME written;
      ASSERT_TRUE(GetFileTime(f, nullptr, nullptr, &written));
      CloseFile(f);
      EXPECT_EQ((uint64_t(written.dwHighDateTime) << 32) | written.dwLowDateTime, r.FileTime(2));
    }
    DeleteFileW(base.c_str());
  }
  // The help file is 300 kB: its progress moved in steps of the written buffers.
  FileRecord help = Find(1, u"docs\\help.txt");
  std::wstring base = PrepareBase(help);
  shownProgress.clear();
  ASSERT_TRUE(ApplyDelta(help, base.c_str(), 0, 100));
  EXPECT_GE(shownProgress.size(), 5u);
  EXPECT_EQ(Find(0, u"notes.txt").HasFileTimes(), true) << "the file from disk carries its times";
}

TEST_F(Delta, AnExistingOutputNameIsPassedOver) {
  BuildAndLoad();
  FileRecord r = Find(1, u"notes.txt");
  std::wstring base = PrepareBase(r);
  std::wstring taken = base.substr(0, base.size() - 4) + L".$AA";
  ASSERT_TRUE(WriteBytes(taken, Bytes{1, 2, 3}));
  ASSERT_TRUE(ApplyDelta(r, base.c_str(), 0, 0));
  EXPECT_TRUE(ReadAll(base) == expected_.at({1, u"notes.txt"}));
  EXPECT_TRUE(ReadAll(taken) == (Bytes{1, 2, 3}));
  EXPECT_FALSE(FileThere(base.substr(0, base.size() - 4) + L".$AB"));
  EXPECT_TRUE(shownProgress.empty()) << "no progress when low equals high";
}

struct Failure {
  const char* what;
  const char16_t* record;
  std::function<void(Delta&, const FileRecord&, const std::wstring& base)> damage;
  int resultCode;
  std::wstring (*errorFile)(const std::wstring& base);  // null: not checked
};

std::wstring PackageFile(const std::wstring&) {
  return workBuffers.PackageFilePath;
}
// What concerns the file being made names the step's destination, not the
// temporary base or output files.
const wchar_t kDestination[] = L"C:\\dest\\notes.txt";
std::wstring Destination(const std::wstring&) {
  return kDestination;
}

TEST_F(Delta, FailuresLeaveTheBaseAndNoOutput) {
  // Raw blocks: flags 0, u16 size, the bytes.
  auto raw = [](const Bytes& control, const Bytes& literals) {
    Bytes b{0, uint8_t(control.size()), uint8_t(control.size() >> 8)};
    b.insert(b.end(), control.begin(), control.end());
    b.push_back(0);
    b.push_back(uint8_t(literals.size()));
    b.push_back(uint8_t(literals.size() >> 8));
    b.insert(b.end(), literals.begin(), literals.end());
    return b;
  };
  const Failure failures[] = {
      {"the base is missing", u"notes.txt",
       [](Delta&, const FileRecord&, const std::wstring& base) { DeleteFileW(base.c_str()); }, 16, Destination},
      {"no output name is free", u"notes.txt",
       [](Delta&, const FileRecord&, const std::wstring& base) {
         for (wchar_t c = L'A'; c <= L'Z'; ++c)
           WriteBytes(base.substr(0, base.size() - 4) + L".$A" + std::wstring(1, c), Bytes{});
       },
       17, Destination},
      {"a copy before the base", u"notes.txt",
       [raw](Delta& t, const FileRecord& r, const std::wstring&) {
         t.PatchDeltaData(r, raw({0x01, 0xBF}, {}));
       },
       31, PackageFile},
      {"a literal run past the literal stream", u"notes.txt",
       [raw](Delta& t, const FileRecord& r, const std::wstring&) {
         t.PatchDeltaData(r, raw({0x80, 0x81}, {7, 8}));
       },
       31, PackageFile},
      {"a command cut short", u"notes.txt",
       [raw](Delta& t, const FileRecord& r, const std::wstring&) {
         t.PatchDeltaData(r, raw({0x05, 0xC0}, {}));
       },
       31, PackageFile},
      {"a base shorter than the copies", u"notes.txt",
       [](Delta&, const FileRecord&, const std::wstring& base) {
         HANDLE f = OpenFile(base.c_str(), GENERIC_READ | GENERIC_WRITE);
         SeekFileFromStart(f, 1000);
         SetEndOfFile(f);
         CloseFile(f);
       },
       31, PackageFile},
      {"a damaged compressed block", u"docs\\help.txt",
       [](Delta& t, const FileRecord& r, const std::wstring&) {
         // A compressed control block whose stream is not zlib data.
         t.PatchDeltaData(
             r, Bytes{0x01, 0x10, 0x00, 0x08, 0x00, 0x01, 0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
       },
       31, PackageFile},
      {"a block that runs past the end of the file data", u"notes.txt",
       [](Delta& t, const FileRecord& r, const std::wstring&) {
         t.PatchDeltaData(r, Bytes{0x02, 0x00, 0x00, 0x40, 0x00});  // a raw block of 4 MiB
       },
       18, PackageFile},
      {"content with the wrong checksum", u"notes.txt",
       [raw](Delta& t, const FileRecord& r, const std::wstring&) { t.PatchDeltaData(r, raw({}, {})); }, 21,
       nullptr},
  };
  BuildAndLoad();
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.what);
    FreeSetupPackage();
    CloseDataArea();
    BuildAndLoad();
    FileRecord r = Find(1, f.record);
    std::wstring base = PrepareBase(r);
    f.damage(*this, r, base);
    Bytes before = ReadAll(base);
    runControl.resultCode = 0;
    workBuffers.currentFileName[0] = 0;
    wcscpy(stepContext.mainPath, kDestination);
    EXPECT_FALSE(ApplyDelta(r, base.c_str(), 0, 100));
    EXPECT_EQ(runControl.resultCode, f.resultCode);
    if (f.errorFile) {
      EXPECT_EQ(ErrorFile(), f.errorFile(base));
    }
    EXPECT_TRUE(ReadAll(base) == before) << "the base is untouched";
    if (f.resultCode != 17) {
      EXPECT_FALSE(FileThere(base.substr(0, base.size() - 4) + L".$AA"));
    }
    DeleteFileW(base.c_str());
    for (wchar_t c = L'A'; c <= L'Z'; ++c)
      DeleteFileW((base.substr(0, base.size() - 4) + L".$A" + c).c_str());
  }
}

TEST_F(Delta, WrongContentIsKeptWhenTheUserAccepts) {
  BuildAndLoad();
  FileRecord r = Find(1, u"notes.txt");
  std::wstring base = PrepareBase(r);
  CloseDataArea();
  Bytes empty{0, 0, 0, 0, 0, 0};  // two empty blocks: an empty file
  PatchDeltaData(r, empty);
  startupOptions.acceptDataErrors = true;
  EXPECT_TRUE(ApplyDelta(r, base.c_str(), 0, 100));
  EXPECT_TRUE(ReadAll(base).empty());
}

BOOL WINAPI RefuseMove(LPCWSTR, LPCWSTR) {
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

TEST_F(Delta, AFailedMoveFailsTheStep) {
  BuildAndLoad();
  FileRecord r = Find(1, u"notes.txt");
  std::wstring base = PrepareBase(r);
  sysApi.MoveFileW = RefuseMove;
  EXPECT_FALSE(ApplyDelta(r, base.c_str(), 0, 100));
  EXPECT_EQ(runControl.resultCode, 1000);
  EXPECT_EQ(runControl.systemError, DWORD(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(FileThere(base.substr(0, base.size() - 4) + L".$AA"));
}

}  // namespace
