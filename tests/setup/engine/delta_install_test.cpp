// Delta records through the whole installation under Wine: a German setup
// whose help file is rebuilt from its base in the English table, whose data
// file is rebuilt from a base copied from the setup's folder, and whose media
// file has its delta data in an external data file; and a damaged delta that
// fails its step, keeps the file already in place and leaves no temporary
// files behind.
#include <gtest/gtest.h>

#include "engine/delta.h"
#include "install_fixture.h"
#include "package/messages.h"

namespace {

using namespace insttest;

ByteVector Lines(size_t n, uint32_t seed) {
  ByteVector b;
  uint32_t x = seed * 2654435761u + 1;
  for (size_t line = 0; b.size() < n; ++line) {
    x = x * 1103515245u + 12345u;
    std::string s = "line " + std::to_string(line) + ": value " + std::to_string(x % 100000) + "\r\n";
    b.insert(b.end(), s.begin(), s.end());
  }
  b.resize(n);
  return b;
}

ByteVector Changed(ByteVector b, size_t at, const std::string& text) {
  std::copy(text.begin(), text.end(), b.begin() + ptrdiff_t(at));
  return b;
}

class DeltaInstall : public InstallTest {
 protected:
  // English carries the bases, German the deltas.
  void MakeProject() {
    qf::builder::LanguageSpec en, de;
    en.id = "en";
    de.id = "de";
    project_.languages = {en, de};
    std::string base = "file:///" + Narrow(folder_.path()) + "/";
    for (char& c : base)
      if (c == '\\') c = '/';
    project_.setup.downloadBase = base;

    AddFile("readme.txt", Lines(20000, 1));
    AddFile("docs\\help.txt", help_).languages = {"en"};
    FileSpec& deHelp = AddFile("docs\\help.txt", deHelp_);
    deHelp.languages = {"de"};
    deHelp.deltaBase = "docs\\help.txt";
    FileSpec& enData = AddFile("data.bin", data_);
    enData.languages = {"en"};
    enData.fromSourceFolder = true;
    FileSpec& deData = AddFile("data.bin", deData_);
    deData.languages = {"de"};
    deData.deltaBase = "data.bin";
    AddFile("media.bin", media_).languages = {"en"};
    FileSpec& deMedia = AddFile("media.bin", deMedia_);
    deMedia.languages = {"de"};
    deMedia.deltaBase = "media.bin";
    deMedia.external = true;
  }

  // Builds and loads the package with the English data file beside it, and
  // chooses German.
  void BuildGerman() {
    MakeProject();
    Build();
    ASSERT_TRUE(WriteAll(folder_ / L"data.bin", data_));
    ASSERT_TRUE(SelectLanguage(1));
    std::wstring dir = app_ + L"\\";
    lstrcpynW(workBuffers.InstallDir, dir.c_str(), MAX_PATH);
  }

  const ByteVector help_ = Lines(200000, 2);
  const ByteVector deHelp_ = Changed(help_, 120000, "Hilfe auf Deutsch");
  const ByteVector data_ = Mixed(60000, 3);
  const ByteVector deData_ = Changed(data_, 100, "de");
  const ByteVector media_ = Mixed(90000, 4);
  const ByteVector deMedia_ = Changed(media_, 45000, "Ton");
};

TEST_F(DeltaInstall, GermanSetupRebuildsItsFilesFromTheirBases) {
  BuildGerman();
  for (const char* name : {"docs\\help.txt", "data.bin", "media.bin"}) {
    qf::format::FileRecord r = Record(name);
    EXPECT_TRUE(r.KindBits() & qf::format::RecordKind::Delta) << name;
    EXPECT_EQ(r.BaseTable(), 0u) << name << ": the base is in the English table";
    EXPECT_LT(r.StoredSize(), 2000u) << name;
  }
  runWaitHooks.setProgress = RecordProgress;
  RunInstall();
  EXPECT_EQ(runControl.resultCode, 0) << Narrow(ErrorFile());
  EXPECT_EQ(ReadAll(App(L"docs\\help.txt")), deHelp_);
  EXPECT_EQ(ReadAll(App(L"data.bin")), deData_);
  EXPECT_EQ(ReadAll(App(L"media.bin")), deMedia_);
  EXPECT_EQ(ReadAll(App(L"readme.txt")), Lines(20000, 1));
  EXPECT_TRUE(TemporaryFilesIn(app_).empty());
  EXPECT_EQ(StateOf("docs\\help.txt"), StateInstalled);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 100u);
}

TEST_F(DeltaInstall, DamagedDeltaDataKeepsTheFileInPlace) {
  BuildGerman();
  const ByteVector old = Lines(5000, 9);
  ASSERT_TRUE(WriteAll(App(L"docs\\help.txt"), old));
  // The control block claims a copy before the start of the base.
  qf::format::FileRecord r = Record("docs\\help.txt");
  ASSERT_LT(r.DataOffset(), setupPackage.dataSize);
  std::wstring setup = folder_ / L"setup.exe";
  ByteVector bytes = ReadAll(setup);
  const uint8_t damage[] = {0x00, 0x02, 0x00, 0x01, 0xBF, 0x00, 0x00, 0x00};
  std::copy(std::begin(damage), std::end(damage),
            bytes.begin() + ptrdiff_t(setupPackage.dataAreaPosition + 8 + r.DataOffset()));
  ASSERT_TRUE(WriteAll(setup, bytes));

  EXPECT_EQ(Install("docs\\help.txt"), InstallFileFailed);
  EXPECT_EQ(runControl.resultCode, 31);
  EXPECT_EQ(ErrorFile(), std::wstring(workBuffers.PackageFilePath));
  EXPECT_EQ(ReadAll(App(L"docs\\help.txt")), old);
  EXPECT_TRUE(TemporaryFilesIn(app_).empty());
}

}  // namespace
