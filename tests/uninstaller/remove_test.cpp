// The uninstaller end to end, silent: what it removes after a real install
// (files in the uninstaller's folder and below it, absolute folders,
// read-only files, created folders, shortcuts and their start-menu folders,
// a COM server, the uninstall entry, itself and the install folder), what it
// keeps (a file the user added, a shared file other products still use),
// files in use (left for the restart; a file that must not be in use stops
// it before anything is removed), the removal items, damaged and forged
// logs, /X, append mode and the setup's removal of a previous version.
#include <gtest/gtest.h>

#include "setup/services/truetype_fixture.h"
#include "uninst_fixture.h"

namespace {

using namespace uninst;
using qf::builder::DestinationKind;
using qf::builder::OverwriteMode;
using qf::builder::Registration;
using qf::builder::ShortcutSpec;
namespace F = qf::format;

const wchar_t kComServerKey[] = L"Software\\QuillfernTests\\ComServer";

bool PendingDelete(const std::vector<qftest::PendingRename>& renames, const std::wstring& path) {
  for (const auto& r : renames)
    if (r.to.empty() && _wcsicmp(r.from.c_str(), path.c_str()) == 0) return true;
  return false;
}

// Everything the log can list, removed by "uninstall.exe /S"; the copy
// that did the work leaves itself and its folder to the next restart.
TEST_F(UninstallTest, SilentRunRemovesEverythingItInstalled) {
  const std::wstring menuName = L"Fern-" + tag_;
  FileSpec& app = AddFile("app.exe", Mixed(5000, 1));
  ShortcutSpec link;
  link.folders = {"#Start Menu#\\" + Narrow(menuName), Narrow(menuName) + "\\Tools", "#Startup#"};
  link.name = "App " + Narrow(tag_);
  app.shortcuts.push_back(link);
  AddFile("sub\\deep\\data.txt", Text("deep"));
  AddFile("docs\\readme.txt", Text("read only")).readOnly = true;
  FileSpec folder;
  folder.name = "cache\\empty";
  folder.folder = true;
  project_.files.push_back(folder);
  const std::wstring outside = folder_ / L"outside";
  FileSpec& abs = AddFile("abs.txt", Text("absolute"));
  abs.dest = DestinationKind::Folder;
  abs.destFolder = Narrow(outside);
  FileSpec made;
  made.name = "made";
  made.folder = true;
  made.dest = DestinationKind::Folder;
  made.destFolder = Narrow(outside);
  project_.files.push_back(made);
  AddFile("qfcom.dll", ReadAll(qftest::WinePath(QF_COMSERVER_V1))).registration = Registration::ComServer;
  Install();

  const std::wstring linkName = L"App " + tag_ + L".lnk";
  const std::wstring startMenuLink = ShellFolder(CSIDL_STARTMENU) + L"\\" + menuName + L"\\" + linkName;
  const std::wstring startupLink = ShellFolder(CSIDL_STARTUP) + L"\\" + linkName;
  const std::wstring programsFolder = ShellFolder(CSIDL_PROGRAMS) + L"\\" + menuName;
  const std::vector<std::wstring> installed = {App(L"app.exe"),
                                               App(L"sub\\deep\\data.txt"),
                                               App(L"docs\\readme.txt"),
                                               App(L"cache\\empty"),
                                               App(L"qfcom.dll"),
                                               outside + L"\\abs.txt",
                                               outside + L"\\made",
                                               startMenuLink,
                                               programsFolder + L"\\Tools\\" + linkName,
                                               startupLink};
  for (const std::wstring& path : installed) ASSERT_TRUE(Exists(path)) << Narrow(path);
  ASSERT_TRUE(EntryExists());
  ASSERT_TRUE(ValueExists(HKEY_CURRENT_USER, kComServerKey, App(L"qfcom.dll"))) << "registered by the setup";

  UninstallRun run = Uninstall(L"/S");
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, kRemoved);
  ASSERT_TRUE(run.copied) << "the uninstaller works from a temporary copy";
  EXPECT_EQ(run.copyExitCode, kRemoved);

  for (const std::wstring& path : installed) EXPECT_FALSE(Exists(path)) << Narrow(path);
  EXPECT_FALSE(Exists(FolderOf(startMenuLink))) << "the shortcut's folder goes with it";
  EXPECT_FALSE(Exists(programsFolder)) << "a depth-1 folder goes with its parent";
  EXPECT_TRUE(qftest::IsFolder(ShellFolder(CSIDL_PROGRAMS)));
  EXPECT_TRUE(qftest::IsFolder(ShellFolder(CSIDL_STARTUP))) << "a shell folder stays, even when empty";
  EXPECT_FALSE(ValueExists(HKEY_CURRENT_USER, kComServerKey, App(L"qfcom.dll"))) << "unregistered";
  EXPECT_FALSE(EntryExists());
  EXPECT_FALSE(Exists(app_)) << "the install folder, uninstaller and all";
  EXPECT_TRUE(qftest::IsFolder(outside)) << "a folder the log does not list stays";

  // The copy's file and folder wait for the restart; nothing of the product does.
  std::wstring copyFolder = FolderOf(run.copyPath);
  EXPECT_NE(copyFolder, FolderOf(Uninstaller()));
  std::vector<qftest::PendingRename> renames = qftest::TakePendingRenames(copyFolder);
  EXPECT_TRUE(PendingDelete(renames, run.copyPath));
  EXPECT_TRUE(PendingDelete(renames, copyFolder));
  EXPECT_TRUE(qftest::TakePendingRenames(tag_).empty());
}

// /LOG=file: the copy that does the work writes what it removed, and how it
// ended, into the file named to the original.
TEST_F(UninstallTest, TheLogListsWhatWasRemoved) {
  AddFile("app.exe", Mixed(5000, 1));
  AddFile("sub\\data.txt", Text("data"));
  Install();
  const std::wstring log = folder_ / L"removal log.txt";
  UninstallRun run = Uninstall(L"/S \"/LOG=" + log + L"\"");
  ASSERT_TRUE(run.finished && run.copied);
  EXPECT_EQ(run.copyExitCode, kRemoved);
  ByteVector bytes = ReadAll(log);
  const std::string text(bytes.begin(), bytes.end());
  for (const std::string& line : {"File removed: " + Narrow(App(L"app.exe")),
                                  "File removed: " + Narrow(App(L"sub\\data.txt")),
                                  "Folder removed: " + Narrow(App(L"sub")), std::string("Exit code 0")})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

// The folders above the install folder that the uninstall leaves empty go
// too, up to the first that still holds something, and never a shell folder
// (here the all-users documents, empty in a fresh prefix).
TEST_F(UninstallTest, EmptyFoldersAboveTheInstallFolderGoUpToTheFirstThatIsNot) {
  AddFile("app.exe", Text("app"));
  const std::wstring vendor = folder_ / L"vendor";
  app_ = vendor + L"\\suite\\product";
  project_.product.defaultFolder = Narrow(app_);
  ASSERT_TRUE(WriteAll(vendor + L"\\other.txt", Text("another product's")));
  Install();
  UninstallRun run = Uninstall(L"/S");
  EXPECT_EQ(run.copyExitCode, kRemoved);
  EXPECT_FALSE(Exists(app_));
  EXPECT_FALSE(Exists(vendor + L"\\suite")) << "left empty";
  EXPECT_EQ(ReadAll(vendor + L"\\other.txt"), Text("another product's"));

  const std::wstring documents = ShellFolder(CSIDL_COMMON_DOCUMENTS);
  ASSERT_TRUE(qftest::IsFolder(documents));
  const std::wstring mine = documents + L"\\Fern-" + tag_;
  app_ = mine + L"\\App";
  project_.product.defaultFolder = Narrow(app_);
  Install();
  run = Uninstall(L"/S");
  EXPECT_EQ(run.copyExitCode, kRemoved);
  EXPECT_FALSE(Exists(mine));
  EXPECT_TRUE(qftest::IsFolder(documents)) << "a shell folder stays, even when empty";
  qftest::RemoveTree(mine);
}

// A shared file loses one use per uninstall and goes with the last; a file
// the user put into the install folder stays, and the folder with it.
TEST_F(UninstallTest, SharedFileAndUserFile) {
  std::wstring shared = SystemFileName(L"shared");
  std::wstring sharedPath = SystemFolder() + L"\\" + shared;
  FileSpec& file = AddFile(Narrow(shared), Mixed(3000, 5));
  file.dest = DestinationKind::Shared;
  file.shared = true;
  AddFile("own.txt", Text("own"));

  // Two installs: the count is 2, one uninstall leaves 1 and the file.
  Install();
  ASSERT_EQ(Run().exitCode, 0);
  ASSERT_EQ(SharedCount(sharedPath), 2);
  ASSERT_TRUE(WriteAll(App(L"notes.txt"), Text("the user's")));
  UninstallRun run = Uninstall(L"/S");
  EXPECT_EQ(run.copyExitCode, kRemoved);
  EXPECT_EQ(SharedCount(sharedPath), 1);
  EXPECT_TRUE(Exists(sharedPath));
  EXPECT_FALSE(Exists(App(L"own.txt")));
  EXPECT_FALSE(Exists(Uninstaller()));
  EXPECT_EQ(ReadAll(App(L"notes.txt")), Text("the user's"));

  // One more install and uninstall: the last user takes file and count.
  ASSERT_EQ(Run().exitCode, 0);
  ASSERT_EQ(SharedCount(sharedPath), 2);
  ForgetSharedCount(sharedPath);
  qftest::RemoveTree(app_);
  ASSERT_EQ(Run().exitCode, 0);
  ASSERT_EQ(SharedCount(sharedPath), 1);
  run = Uninstall(L"/S");
  EXPECT_EQ(run.copyExitCode, kRemoved);
  EXPECT_EQ(SharedCount(sharedPath), -1);
  EXPECT_FALSE(Exists(sharedPath));
  EXPECT_FALSE(Exists(app_));
}

// A font the setup put into the fonts folder leaves with its value under the
// Fonts key; a font that was already there is not in the log and stays.
TEST_F(UninstallTest, FontsLeaveWithTheirFontsValue) {
  const std::string family = "QF Uninst " + Narrow(tag_);
  const std::wstring fullName = Wide(family) + L" Mac";
  const std::wstring file = L"qfu-" + tag_ + L".ttf";
  wchar_t windows[MAX_PATH] = {};
  GetWindowsDirectoryW(windows, MAX_PATH);
  const std::wstring installed = std::wstring(windows) + L"\\Fonts\\" + file;
  const std::wstring fontsKey = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
  const std::string font = qftest::truetype::LoadableFont(family, Narrow(fullName));
  AddFile(Narrow(file), ByteVector(font.begin(), font.end())).dest = DestinationKind::Fonts;

  Install();
  EXPECT_TRUE(Exists(installed));
  EXPECT_TRUE(ValueExists(HKEY_LOCAL_MACHINE, fontsKey, fullName + L" (TrueType)"));
  UninstallRun run = Uninstall(L"/S");
  EXPECT_EQ(run.copyExitCode, kRemoved);
  EXPECT_FALSE(Exists(installed));
  EXPECT_FALSE(ValueExists(HKEY_LOCAL_MACHINE, fontsKey, fullName + L" (TrueType)"));

  // Whatever happened above, the system's folder and key are left clean.
  RemoveFontResourceW(installed.c_str());
  DeleteFileW(installed.c_str());
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, fontsKey.c_str(), 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
    RegDeleteValueW(key, (fullName + L" (TrueType)").c_str());
    RegCloseKey(key);
  }
}

// A file held open goes at the restart, and the folders that hold it with
// it, up to the first folder above the install folder that holds anything
// else; the rest goes now and the exit code says so.
TEST_F(UninstallTest, FileInUseIsLeftForTheRestart) {
  const std::wstring vendor = folder_ / L"vendor";
  app_ = vendor + L"\\app";
  project_.product.defaultFolder = Narrow(app_);
  AddFile("bin\\busy.dll", Mixed(4000, 2));
  AddFile("free.txt", Text("free"));
  Install();
  Holder busy(App(L"bin\\busy.dll"), L"none");
  ASSERT_TRUE(busy.ok());

  UninstallRun run = Uninstall(L"/S");
  EXPECT_EQ(run.exitCode, kRemoved);
  EXPECT_EQ(run.copyExitCode, kLeftForRestart);
  EXPECT_FALSE(Exists(App(L"free.txt")));
  EXPECT_FALSE(Exists(Uninstaller()));
  EXPECT_FALSE(EntryExists());
  EXPECT_TRUE(Exists(App(L"bin\\busy.dll")));
  std::vector<qftest::PendingRename> renames = qftest::TakePendingRenames(tag_);
  EXPECT_TRUE(PendingDelete(renames, App(L"bin\\busy.dll")));
  EXPECT_TRUE(PendingDelete(renames, App(L"bin")));
  EXPECT_TRUE(PendingDelete(renames, app_));
  EXPECT_TRUE(PendingDelete(renames, vendor)) << "empty once the restart has taken the install folder";
  ASSERT_EQ(renames.size(), 4u);
  // The folders after the file, each after what it holds: the restart
  // deletes in this order.
  EXPECT_EQ(_wcsicmp(renames[0].from.c_str(), App(L"bin\\busy.dll").c_str()), 0);
  EXPECT_EQ(_wcsicmp(renames[3].from.c_str(), vendor.c_str()), 0);
}

// A file installed as "must not be in use" that is in use stops the
// uninstall before anything is removed; once it is free, all goes.
TEST_F(UninstallTest, MustNotBeInUseFileStopsEverything) {
  AddFile("other.txt", Text("other"));
  AddFile("engine.dll", Mixed(3000, 3)).overwrite = OverwriteMode::MustNotBeInUse;
  Install();
  {
    Holder held(App(L"engine.dll"), L"read");
    ASSERT_TRUE(held.ok());
    UninstallRun run = Uninstall(L"/S");
    EXPECT_EQ(run.copyExitCode, kInUse);
    EXPECT_TRUE(Exists(App(L"other.txt")));
    EXPECT_TRUE(Exists(App(L"engine.dll")));
    EXPECT_TRUE(Exists(Uninstaller()));
    EXPECT_TRUE(EntryExists());
    EXPECT_TRUE(qftest::TakePendingRenames(tag_).empty());
  }
  UninstallRun run = Uninstall(L"/S");
  EXPECT_EQ(run.copyExitCode, kRemoved);
  EXPECT_FALSE(Exists(app_));
}

// The removal items of the uninstall data: a key with everything below it,
// one value, and files by mask below the uninstaller's folder and in an
// absolute folder; an item of a kind the uninstaller does not know is passed over.
TEST_F(UninstallTest, RemovalItems) {
  const std::wstring tree = L"Software\\QuillfernTests\\" + tag_ + L"-tree";
  const std::wstring values = L"Software\\QuillfernTests\\" + tag_ + L"-values";
  const std::wstring abs = folder_ / L"abs";
  F::RemoveRegistryModel key;
  key.key = std::u16string(tree.begin(), tree.end());
  F::RemoveRegistryModel value;
  value.key = std::u16string(values.begin(), values.end());
  value.value = true;
  value.valueName = u"gone";
  F::LogChunkModel unknown;
  unknown.id = 0x13FE;
  unknown.body = {1, 2, 3};
  project_.uninstaller.uninstallDataAll.bytes =
      F::EncodeUninstallData({F::EncodeRemoveRegistry(key), F::EncodeRemoveRegistry(value), unknown,
                              F::EncodeRemoveFiles({u".\\logs", u"*.log"}),
                              F::EncodeRemoveFiles({std::u16string(abs.begin(), abs.end()), u"x*.tmp"})});
  AddFile("app.exe", Text("app"));
  Install();

  SetValue(HKEY_CURRENT_USER, tree + L"\\a\\b", L"deep");
  SetValue(HKEY_CURRENT_USER, tree, L"top");
  SetValue(HKEY_CURRENT_USER, values, L"gone");
  SetValue(HKEY_CURRENT_USER, values, L"kept");
  const std::vector<std::wstring> matching = {App(L"logs\\one.log"), App(L"logs\\two.LOG"),
                                              abs + L"\\x1.tmp"};
  const std::vector<std::wstring> others = {App(L"logs\\keep.txt"), App(L"logs\\three.logs"),
                                            abs + L"\\y1.tmp", App(L"logs\\sub\\four.log")};
  for (const auto& f : matching) ASSERT_TRUE(WriteAll(f, Text("x")));
  for (const auto& f : others) ASSERT_TRUE(WriteAll(f, Text("x")));
  SetFileAttributesW(App(L"logs\\one.log").c_str(), FILE_ATTRIBUTE_READONLY);

  UninstallRun run = Uninstall(L"/S");
  EXPECT_EQ(run.copyExitCode, kRemoved);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, tree));
  EXPECT_FALSE(ValueExists(HKEY_CURRENT_USER, values, L"gone"));
  EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, values, L"kept"));
  for (const auto& f : matching) EXPECT_FALSE(Exists(f)) << Narrow(f);
  for (const auto& f : others) EXPECT_TRUE(Exists(f)) << Narrow(f);
  EXPECT_FALSE(Exists(App(L"app.exe")));
  RegDeleteTreeW(HKEY_CURRENT_USER, values.c_str());
  RegDeleteKeyW(HKEY_CURRENT_USER, values.c_str());
}

// A log that cannot be trusted removes nothing: cut short, with bytes after
// its end, missing, or a forged file that carries another program image and
// a real log, handed to the uninstaller as if it were its temporary copy.
TEST_F(UninstallTest, DamagedOrForgedLogRemovesNothing) {
  AddFile("app.exe", Text("app"));
  AddFile("sub\\data.txt", Text("data"));
  Install();
  const ByteVector good = ReadAll(Uninstaller());
  size_t imageEnd = 0;
  ASSERT_TRUE(F::UninstallerImageEnd(good.data(), good.size(), imageEnd));
  ByteVector forged = ReadAll(qftest::WinePath(QF_HOLD_EXE));
  forged.insert(forged.end(), good.begin() + long(imageEnd), good.end());
  const std::wstring forgedPath = folder_ / L"forged.exe";
  ASSERT_TRUE(WriteAll(forgedPath, forged));

  struct Case {
    const char* what;
    ByteVector file;  // written over uninstall.exe
    std::wstring arguments;
  };
  const std::wstring self = std::to_wstring(GetCurrentProcessId());
  const std::vector<Case> cases = {
      {"cut short", ByteVector(good.begin(), good.end() - 3), L"/S"},
      {"bytes after the end",
       [&] {
         ByteVector b = good;
         b.push_back(0);
         return b;
       }(),
       L"/S"},
      {"no log at all", uninstallerImage_, L"/S"},
      {"forged copy argument", good, L"/COPYOF=" + self + L" \"" + forgedPath + L"\" /S"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteAll(Uninstaller(), c.file));
    UninstallRun run = Uninstall(c.arguments, false);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, kDamaged);
    EXPECT_TRUE(Exists(App(L"app.exe")));
    EXPECT_TRUE(Exists(App(L"sub\\data.txt")));
    EXPECT_TRUE(Exists(Uninstaller()));
    EXPECT_TRUE(EntryExists());
    EXPECT_TRUE(qftest::TakePendingRenames(tag_).empty()) << "not even the uninstaller itself";
  }
  // The sound file still does its work.
  ASSERT_TRUE(WriteAll(Uninstaller(), good));
  EXPECT_EQ(Uninstall(L"/S").copyExitCode, kRemoved);
  EXPECT_FALSE(Exists(app_));
}

// /X (as the setup starts it for an earlier version) works in place, waits
// for nothing and leaves its own file; unknown switches change nothing.
TEST_F(UninstallTest, InPlaceRunLeavesItsOwnFile) {
  AddFile("app.exe", Text("app"));
  AddFile("sub\\data.txt", Text("data"));
  Install();
  UninstallRun run = Uninstall(L"/x /FOO /S");
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, kRemoved);
  EXPECT_FALSE(run.copied);
  EXPECT_FALSE(Exists(App(L"app.exe")));
  EXPECT_FALSE(Exists(App(L"sub")));
  EXPECT_FALSE(EntryExists());
  EXPECT_TRUE(Exists(Uninstaller()));
  EXPECT_TRUE(qftest::TakePendingRenames(tag_).empty());
}

// Two installations into one folder, the second appending its log: one
// uninstall removes both.
TEST_F(UninstallTest, AppendedInstallationsGoTogether) {
  AddFile("first.txt", Text("first"));
  AddFile("one\\a.txt", Text("a"));
  Install();
  project_.files.clear();
  AddFile("second.txt", Text("second"));
  AddFile("two\\b.txt", Text("b"));
  project_.product.appendToUninstaller = true;
  Install();
  F::UninstallLogModel log = F::DecodeUninstallerFile(ReadAll(Uninstaller()));
  ASSERT_EQ(log.groups.size(), 2u);

  UninstallRun run = Uninstall(L"/S");
  EXPECT_EQ(run.copyExitCode, kRemoved);
  EXPECT_FALSE(Exists(app_));
  EXPECT_FALSE(EntryExists());
}

// A setup with remove_previous_version runs the earlier uninstaller (/X /S)
// before it installs: files only the earlier version had are gone, the new
// version is in place with its own uninstaller.
TEST_F(UninstallTest, SetupRemovesThePreviousVersion) {
  AddFile("old-only.txt", Text("v1"));
  AddFile("common.txt", Text("common v1"));
  AddFile("v1\\lib.dat", Text("v1 lib"));
  Install();
  project_.files.clear();
  AddFile("common.txt", Text("common v2"));
  AddFile("new-only.txt", Text("v2"));
  project_.setup.removePreviousVersion = true;
  Install();
  EXPECT_FALSE(Exists(App(L"old-only.txt")));
  EXPECT_FALSE(Exists(App(L"v1")));
  EXPECT_EQ(ReadAll(App(L"common.txt")), Text("common v2"));
  EXPECT_EQ(ReadAll(App(L"new-only.txt")), Text("v2"));
  EXPECT_TRUE(EntryExists());
  ASSERT_EQ(F::DecodeUninstallerFile(ReadAll(Uninstaller())).groups.size(), 1u) << "v2's own log";

  EXPECT_EQ(Uninstall(L"/S").copyExitCode, kRemoved);
  EXPECT_FALSE(Exists(app_));
}

}  // namespace
