// The command line's option words end to end: a setup built with a wizard,
// started as deployment tools start it; and the same words given to a
// package without the extras chunk, which reads only the option letters.
#include <gtest/gtest.h>

#include "e2e_fixture.h"
#include "support/immutable.h"

namespace {

using namespace e2e;
using qf::builder::ComponentSpec;
using qf::builder::LanguageSpec;
using qf::builder::OverwriteMode;

constexpr int kBadCommandLine = 87;
constexpr int kCouldNotStart = -1;

class CommandLineTest : public E2ETest {
 protected:
  void SetUp() override {
    E2ETest::SetUp();
    project_.setup.silent = false;
    for (const char* id : {"en", "de"}) {
      LanguageSpec l;
      l.id = id;
      project_.languages.push_back(l);
    }
    for (const char* id : {"core", "docs"}) {
      ComponentSpec c;
      c.id = id;
      c.name = id;
      project_.components.push_back(c);
    }
    AddFile("core.txt", Text("core")).component = "core";
    AddFile("docs.txt", Text("docs")).component = "docs";
    AddFile("english.txt", Text("en")).languages = {"en"};
    AddFile("deutsch.txt", Text("de")).languages = {"de"};
  }

  // Runs the setup, which must end by itself within 20 s.
  SetupRun Start(const std::wstring& arguments) {
    SetupRun run = RunSetup(Setup(), arguments, {}, 20000);
    EXPECT_TRUE(run.finished) << "the setup showed a window that waits: " << Narrow(arguments);
    return run;
  }
};

TEST_F(CommandLineTest, SilentIntoAFolderWithComponentsAndLanguage) {
  Build();
  const std::wstring spaced = folder_ / L"Apps\\Fern pad";
  SetupRun plain = Start(L"/S /D=" + spaced);
  EXPECT_EQ(plain.exitCode, 0);
  EXPECT_TRUE(plain.boxes.empty());
  for (const wchar_t* name : {L"core.txt", L"docs.txt", L"english.txt"})
    EXPECT_TRUE(Exists(spaced + L"\\" + name)) << Narrow(name);
  EXPECT_FALSE(Exists(app_)) << "the default folder is not used";

  const std::wstring chosen = folder_ / L"X";
  SetupRun picked = Start(L"/VERYSILENT /DIR=\"" + chosen + L"\" /COMPONENTS=\"core\" /LANG=de /NOICONS");
  EXPECT_EQ(picked.exitCode, 0);
  EXPECT_TRUE(Exists(chosen + L"\\core.txt"));
  EXPECT_FALSE(Exists(chosen + L"\\docs.txt")) << "only the components named are installed";
  EXPECT_TRUE(Exists(chosen + L"\\deutsch.txt"));
  EXPECT_FALSE(Exists(chosen + L"\\english.txt")) << "the German files, not the English";

  // A Windows language id names the language as well.
  const std::wstring byId = folder_ / L"Y";
  EXPECT_EQ(Start(L"/SILENT /LANG=0x0407 /D=" + byId).exitCode, 0);
  EXPECT_TRUE(Exists(byId + L"\\deutsch.txt"));
}

// /? shows the options and installs nothing; a wrong option or value ends
// with the command line's code, named in a box unless silent.
TEST_F(CommandLineTest, HelpAndWrongOptions) {
  Build();
  SetupRun help = Start(L"/?");
  EXPECT_EQ(help.exitCode, 0);
  ASSERT_EQ(help.boxes.size(), 1u);
  EXPECT_EQ(help.boxes[0].text.rfind(L"Fern E2E Setup takes these options:", 0), 0u) << Narrow(help.boxes[0].text);
  EXPECT_FALSE(Exists(app_));

  const struct {
    const wchar_t* arguments;
    const wchar_t* named;  // nullptr: silent, no box
  } cases[] = {
      {L"/XYZ", L"/XYZ"},
      {L"/D /DELETE", L"/D"},
      {L"/COMPONENTS=core,nope", L"/COMPONENTS=nope"},
      {L"/LANG=xx", L"/LANG=xx"},
      {L"/S /XYZ", nullptr},
      {L"/SILENT /LANG=0x0411", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.arguments));
    SetupRun run = Start(c.arguments);
    EXPECT_EQ(run.exitCode, kBadCommandLine);
    if (c.named) {
      ASSERT_EQ(run.boxes.size(), 1u);
      EXPECT_NE(run.boxes[0].text.find(std::wstring(L"option ") + c.named + L" is not known"), std::wstring::npos)
          << Narrow(run.boxes[0].text);
    } else {
      EXPECT_TRUE(run.boxes.empty());
    }
    EXPECT_FALSE(Exists(app_));
  }
}

std::string LogText(const std::wstring& path) {
  ByteVector bytes = ReadAll(path);
  return std::string(bytes.begin(), bytes.end());
}

// /LOG writes what the run did, step by step, and how it ended; a password
// given on the line is not written.
TEST_F(CommandLineTest, TheLogTellsWhatTheRunDid) {
  AddFile("service.exe", Text("new service")).overwrite = OverwriteMode::MustNotBeInUse;
  Build();
  const std::wstring log = folder_ / L"install.log";
  ASSERT_TRUE(WriteAll(App(L"service.exe"), Text("old service")));
  {
    Holder held(App(L"service.exe"), L"none");
    ASSERT_TRUE(held.ok());
    EXPECT_EQ(Start(L"/S /PASSWORD=secret /LOG=\"" + log + L"\"").exitCode, 10);
  }
  std::string failed = LogText(log);
  EXPECT_EQ(failed.rfind("Quillfern Setup ", 13), 13u) << failed;
  EXPECT_NE(failed.find("/PASSWORD=******"), std::string::npos) << failed;
  EXPECT_EQ(failed.find("secret"), std::string::npos);
  EXPECT_NE(failed.find("Error: result code 10: "), std::string::npos) << failed;
  EXPECT_NE(failed.find(Narrow(App(L"service.exe"))), std::string::npos) << "the log names the file: " << failed;
  EXPECT_NE(failed.find("Exit code 10"), std::string::npos);

  // Without a name the log goes to the temporary folder under the product's name.
  ASSERT_TRUE(DeleteFileW(App(L"service.exe").c_str()));
  wchar_t tempPath[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, tempPath);
  const std::wstring temp = tempPath;
  WIN32_FIND_DATAW found;
  auto logs = [&] {
    std::vector<std::wstring> names;
    HANDLE h = FindFirstFileW((temp + L"Fern E2E Setup *.log").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    do names.push_back(found.cFileName);
    while (FindNextFileW(h, &found));
    FindClose(h);
    return names;
  };
  const std::vector<std::wstring> before = logs();
  EXPECT_EQ(Start(L"/S /LOG").exitCode, 0);
  std::vector<std::wstring> after = logs();
  std::wstring made;
  for (const std::wstring& name : after)
    if (std::find(before.begin(), before.end(), name) == before.end()) made = name;
  ASSERT_FALSE(made.empty()) << "a new log in the temporary folder";
  std::string done = LogText(temp + made);
  DeleteFileW((temp + made).c_str());
  EXPECT_NE(done.find("File created: " + Narrow(App(L"core.txt"))), std::string::npos) << done;
  EXPECT_NE(done.find("Component: docs"), std::string::npos) << done;
  EXPECT_NE(done.find("Exit code 0"), std::string::npos) << done;
}

// A failure during the steps: the log names the file and its result code,
// and lists the undo's steps.
TEST_F(CommandLineTest, TheLogListsTheUndoOfAFailure) {
  AddFile("locked\\late.txt", Text("late"));
  Build();
  ASSERT_TRUE(CreateDirectoryW(app_.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(App(L"locked").c_str(), nullptr));
  const std::wstring log = folder_ / L"failed.log";
  {
    qftest::Immutable locked(App(L"locked"));
    if (!locked.ok()) GTEST_SKIP() << "chattr +i is not available here";
    EXPECT_EQ(Start(L"/S /LOG=\"" + log + L"\"").exitCode, 17);
  }
  ByteVector bytes = ReadAll(log);
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("File created: " + Narrow(App(L"core.txt"))), std::string::npos) << text;
  EXPECT_NE(text.find("Error: result code 17: "), std::string::npos) << text;
  EXPECT_NE(text.find(Narrow(App(L"locked\\late.txt"))), std::string::npos) << "the file the user installs";
  EXPECT_NE(text.find("Undo: file deleted: " + Narrow(App(L"core.txt"))), std::string::npos) << text;
  EXPECT_FALSE(Exists(App(L"core.txt"))) << "undone";
  EXPECT_NE(text.find("Exit code 17"), std::string::npos);
}

// A folder given to a silent setup passes the folder page's checks: each
// refused one ends with 5 and nothing is made for it.
TEST_F(CommandLineTest, ASilentFolderIsCheckedBeforeAnythingIsMade) {
  Build();
  std::wstring missingDrive;
  for (wchar_t d = L'Q'; d <= L'Y' && missingDrive.empty(); ++d)
    if (GetDriveTypeW((std::wstring(1, d) + L":\\").c_str()) == DRIVE_NO_ROOT_DIR)
      missingDrive = std::wstring(1, d) + L":\\qf";
  ASSERT_FALSE(missingDrive.empty());
  const std::wstring locked = folder_ / L"locked";
  ASSERT_TRUE(CreateDirectoryW(locked.c_str(), nullptr));
  qftest::Immutable immutable(locked);
  std::wstring deep = folder_ / L"deep\\";
  deep += std::wstring(252 - deep.size(), L'x');
  const struct {
    std::wstring folder;
    std::wstring made;  // what must not exist afterwards
    int exitCode;
  } cases[] = {
      {L"relative\\path", L"", 5},
      {L"C:rel", L"", 5},
      {missingDrive, L"", 5},
      {folder_ / L"con\\x", L"", 5},
      {folder_ / L"COM1", L"", 5},
      {folder_ / L"a|b", L"", 5},
      // Room for the folder, not for "english.txt" below it.
      {deep, folder_ / L"deep", 5},
      {locked + L"\\app", locked + L"\\app", immutable.ok() ? 5 : 0},
      {folder_ / L"valid place", L"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.folder));
    SetupRun run = Start(L"/S /D=" + c.folder);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_TRUE(run.boxes.empty());
    if (!c.made.empty() && c.exitCode != 0) EXPECT_FALSE(Exists(c.made)) << "nothing is made";
  }
  EXPECT_TRUE(Exists(folder_ / L"valid place\\core.txt"));
}

// Without the extras chunk only the letters count: /S alone names an empty
// package file, and /D=... is /D with its rest ignored.
TEST_F(CommandLineTest, APackageWithoutTheChunkReadsTheLettersOnly) {
  project_.setup.extras = false;
  project_.setup.silent = true;
  Build();
  EXPECT_EQ(Start(L"/S").exitCode, kCouldNotStart);
  EXPECT_FALSE(Exists(app_));
  const std::wstring other = folder_ / L"Other";
  EXPECT_EQ(Start(L"/D=" + other + L" /XYZ").exitCode, 0);
  EXPECT_FALSE(Exists(other));
  EXPECT_TRUE(Exists(App(L"core.txt"))) << "the default folder";
}

}  // namespace
