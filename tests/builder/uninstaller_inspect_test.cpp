// `qfpack inspect` of an installed uninstaller file: every file, folder and
// shortcut that the uninstall of each logged installation removes, in the
// text and the JSON form, and the answer for a damaged log.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "builder/inspect.h"
#include "builder_fixture.h"
#include "format/uninstlog_write.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

using namespace qf::builder;
using namespace qf::builder::testing;
namespace F = qf::format;

namespace {

// A minimal 32-bit program image: headers up to 0x200, one section of 0x200 bytes.
ByteVector ProgramImage() {
  // The size is the 0x200 bytes of headers plus the 0x200 bytes of the section. It returns as the
  // `program_size` of 1024 in the inspection, so the two must change together.
  ByteVector f(0x400, 0);
  f[0] = 'M';
  f[1] = 'Z';
  // The field at 0x3C holds the offset of the PE signature, written at 0x40 by the next line. The
  // offsets that follow all depend on that position.
  F::PatchU32(f, 0x3C, 0x40);
  F::PatchU32(f, 0x40, 0x00004550);
  f[0x44] = 0x4C;
  f[0x45] = 0x01;
  f[0x46] = 1;
  f[0x54] = 224;
  f[0x58] = 0x0B;  // a 32-bit optional header
  f[0x59] = 0x01;
  F::PatchU32(f, 0x58 + 60, 0x200);
  F::PatchU32(f, 0x58 + 92, 16);
  // The section table starts right after the 224 bytes of optional header. These two fields give
  // the section's size in the file and its file offset, so the image ends at 0x200 + 0x200 =
  // 0x400, and what follows is data behind the program.
  F::PatchU32(f, 0x58 + 224 + 16, 0x200);
  F::PatchU32(f, 0x58 + 224 + 20, 0x200);
  return f;
}

// The two groups differ on purpose: the first has flags, shortcuts and uninstall data, the second
// a single plain file, so empty lists are covered too. The expected paths further down repeat
// these values and have to be kept in step.
F::UninstallLogModel TwoInstallations() {
  F::UninstallLogModel m;
  m.uninstallerData = {{0x0101, 0, ByteVector{1, 2, 3}}};
  F::LogGroupModel first;
  first.files = {{u".", u"fern.exe", F::LogFileComServer},
                 {u".\\A\\B", u"deep.dll", F::LogFileShared | F::LogFileOverwriteMode2},
                 {u".", u"Data", 0},
                 {u"C:\\Windows\\Fonts", u"fern\u00e9.ttf", F::LogFileFont}};
  first.hasShortcutSection = true;
  // The first number is the `depth` of the inspection. The third field is an actual folder that
  // differs from the recorded one; when it is empty, `actual_folder` is left out of the output.
  first.shortcuts = {{1, u"C:\\Menu\\Programs\\Fern", u"", u"Fern.lnk"},
                     {0, u"C:\\Users\\Me\\Desktop", u"C:\\Users\\Public\\Desktop", u"Fern.lnk"}};
  first.uninstallData = {{0x0201, 0, ByteVector(5, 7)}};
  F::LogGroupModel second;
  second.files = {{u".", u"plugin.dll", 0}};
  m.groups = {first, second};
  m.completed = true;
  return m;
}

// The log is joined directly to the end of the image, without padding.
ByteVector UninstallerFile(const F::UninstallLogModel& m) {
  ByteVector file = ProgramImage();
  ByteVector tail = F::EncodeUninstallLog(m);
  file.insert(file.end(), tail.begin(), tail.end());
  return file;
}

const char* const kRemovedPaths[] = {".\\fern.exe", ".\\A\\B\\deep.dll", ".\\Data",
                                     "C:\\Windows\\Fonts\\fern\xc3\xa9.ttf", ".\\plugin.dll"};
// The second path uses the recorded folder, not the public desktop stored beside it.
const char* const kShortcutPaths[] = {"C:\\Menu\\Programs\\Fern\\Fern.lnk",
                                      "C:\\Users\\Me\\Desktop\\Fern.lnk"};

TEST(InspectUninstaller, ListsWhatEachInstallationsUninstallRemoves) {
  SetupFile s = ReadSetupBytes(UninstallerFile(TwoInstallations()), "uninstall.exe");
  ASSERT_TRUE(s.uninstaller);
  std::vector<std::string> errors;
  Json j = InspectSetup(s, &errors);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(j.Find("kind")->str(), "uninstaller");
  EXPECT_EQ(j.Find("program_size")->ScalarText(), "1024");
  EXPECT_TRUE(j.Find("completed")->boolean());
  const auto& groups = j.Find("groups")->items();
  ASSERT_EQ(groups.size(), 2u);

  std::vector<std::string> removed, flags;
  // The files of both groups go into one list, so a file in the wrong group order shows up as a
  // mismatch.
  for (const auto& g : groups)
    for (const auto& f : g.Find("files")->items()) {
      removed.push_back(f.Find("path")->str());
      std::string names;
      // Each flag name is followed by a space, so two flags give "Shared OverwriteMode2 " and a
      // file without flags gives an empty text.
      for (const auto& n : f.Find("flags")->items()) names += n.str() + " ";
      flags.push_back(names);
    }
  EXPECT_EQ(removed, std::vector<std::string>(std::begin(kRemovedPaths), std::end(kRemovedPaths)));
  EXPECT_EQ(flags, (std::vector<std::string>{"ComServer ", "Shared OverwriteMode2 ", "", "Font ", ""}));

  const auto& shortcuts = groups[0].Find("shortcuts")->items();
  ASSERT_EQ(shortcuts.size(), 2u);
  EXPECT_EQ(shortcuts[0].Find("path")->str(), kShortcutPaths[0]);
  EXPECT_EQ(shortcuts[0].Find("depth")->ScalarText(), "1");
  EXPECT_EQ(shortcuts[0].Find("actual_folder"), nullptr);
  EXPECT_EQ(shortcuts[1].Find("path")->str(), kShortcutPaths[1]);
  EXPECT_EQ(shortcuts[1].Find("actual_folder")->str(), "C:\\Users\\Public\\Desktop");
  EXPECT_TRUE(groups[1].Find("shortcuts")->items().empty());
  EXPECT_EQ(groups[0].Find("uninstall_data")->items()[0].Find("id")->str(), "0x0201");
  EXPECT_TRUE(groups[1].Find("uninstall_data")->items().empty());

  // The text form is made from the same Json value, so these loops check only that no path is lost
  // in the rendering.
  std::string text = InspectText(j);
  for (const char* p : kRemovedPaths) EXPECT_NE(text.find(std::string("path: ") + p), std::string::npos) << p;
  for (const char* p : kShortcutPaths)
    EXPECT_NE(text.find(std::string("path: ") + p), std::string::npos) << p;
}

TEST(InspectUninstaller, ADamagedLogIsReportedAndAPlainProgramIsNoUninstaller) {
  ByteVector cut = UninstallerFile(TwoInstallations());
  cut.resize(cut.size() - 20);  // into the second group's file section
  std::vector<std::string> errors;
  Json j = InspectSetup(ReadSetupBytes(cut, "uninstall.exe"), &errors);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find(F::LogFault::SectionPastEnd), std::string::npos) << errors[0];
  // After a fault the groups are left out altogether, so a damaged log cannot pass for a short
  // list.
  EXPECT_EQ(j.Find("groups"), nullptr);

  // An uninstaller installed without a log lists nothing and is sound.
  F::UninstallLogModel none;
  none.uninstallerData = TwoInstallations().uninstallerData;
  // `errors` still holds the fault of the cut file, so finding it empty afterwards also shows that
  // `InspectSetup` clears the list it is given.
  Json empty = InspectSetup(ReadSetupBytes(UninstallerFile(none), "uninstall.exe"), &errors);
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(empty.Find("groups")->items().empty());

  // A program with nothing behind its image is neither a setup nor an uninstaller.
  try {
    // The exception has to come from reading itself; if it does not, the next line records the
    // failure.
    ReadSetupBytes(ProgramImage(), "plain.exe");
    ADD_FAILURE() << "read as something";
  } catch (const BuildError& e) {
    EXPECT_NE(std::string(e.what()).find("holds no setup package"), std::string::npos) << e.what();
  }
}

#ifndef _WIN32
struct CommandRun {
  int code = -1;
  std::string out;
};

// QFPACK must be set, since a null pointer cannot become a `std::string`; the test checks this
// before its first call. Error output is merged into `out`, so messages can be searched whichever
// stream they use.
CommandRun Qfpack(const std::string& args) {
  CommandRun r;
  std::string cmd = "'" + std::string(std::getenv("QFPACK")) + "' " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int status = pclose(p);
  // A program ended by a signal has no exit status and gives -1, which matches neither of the
  // expected codes.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(InspectUninstaller, TheCommandListsTheLogInBothForms) {
  if (!std::getenv("QFPACK")) GTEST_SKIP() << "QFPACK not set";
  ScratchDir dir("inspect-uninstaller");
  WriteFile(dir / "uninstall.exe", UninstallerFile(TwoInstallations()));
  CommandRun text = Qfpack("inspect '" + (dir / "uninstall.exe") + "'");
  EXPECT_EQ(text.code, 0) << text.out;
  CommandRun json = Qfpack("inspect --json '" + (dir / "uninstall.exe") + "'");
  EXPECT_EQ(json.code, 0) << json.out;
  EXPECT_NE(json.out.find("\"kind\": \"uninstaller\""), std::string::npos) << json.out;
  for (const char* p : kRemovedPaths) {
    EXPECT_NE(text.out.find(std::string("path: ") + p), std::string::npos) << p;
    std::string quoted;
    // JSON writes a backslash as two, so `.\fern.exe` is searched for as `.\\fern.exe`. Other
    // bytes are copied, so the accented letter must appear as plain UTF-8 and not as an escape.
    for (const char* c = p; *c; ++c) quoted += *c == '\\' ? std::string("\\\\") : std::string(1, *c);
    EXPECT_NE(json.out.find("\"path\": \"" + quoted + "\""), std::string::npos) << quoted;
  }
  for (const char* p : kShortcutPaths) EXPECT_NE(text.out.find(std::string("path: ") + p), std::string::npos);

  ByteVector cut = UninstallerFile(TwoInstallations());
  cut.resize(cut.size() - 20);
  WriteFile(dir / "cut.exe", cut);
  CommandRun damaged = Qfpack("inspect '" + (dir / "cut.exe") + "'");
  // A damaged log has to show in the exit code as well as in the text, so that a script can notice
  // it.
  EXPECT_EQ(damaged.code, 1) << damaged.out;
  EXPECT_NE(damaged.out.find(F::LogFault::SectionPastEnd), std::string::npos) << damaged.out;
}
#endif

}  // namespace
