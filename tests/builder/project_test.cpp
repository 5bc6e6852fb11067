// The project file: a complete project reads into the model; every mistake,
// whether of the file itself or something the runtime would refuse, is one
// line naming the file, the line and the key.
#include "builder/project.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "builder/build.h"
#include "builder/inspect.h"
#include "builder_fixture.h"

using namespace qf::builder;
using namespace qf::builder::testing;

namespace {

// Loads the text as "project.toml" in `dir` and builds it in memory; answers
// the error message, or "" when it builds.
std::string BuildError_(const ScratchDir& dir, const std::string& toml) {
  // Loading and building share one try block because a mistake may come to light at either stage,
  // and the tests expect the same form of message from both. An exception of another type is not
  // caught here, so it fails the calling test instead of passing as an error text.
  try {
    // `dir` is the project's base folder: a relative source such as "a.txt" is looked up below it.
    // The file name passed here is only the label that messages begin with; no project.toml is
    // written to disk.
    Project p = LoadProjectText(toml, "project.toml", dir.path());
    BuildSetupInMemory(p, TestOptions());
  } catch (const ProjectError& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(Project, CompleteFileReadsIntoTheModel) {
  ScratchDir dir("project");
  // The raw string hands its backslashes to the TOML reader untouched, and TOML then turns each
  // `\\` into one. The expected values below are ordinary C++ literals, where `\\` is also one
  // backslash, so the two spellings look alike and mean the same text.
  const char* toml = R"TOML(
[product]
name = { all = "Fernpad", de = "Fernpad (deutsch)" }
folder = "#Program Files#\\Quillfern\\Fernpad"
remember_folder = { root = "HKCU", key = "Software\\Fernpad", value = "Path" }
installed_key = { root = "HKLM", key = "Software\\Fernpad" }
append_to_uninstaller = true

[setup]
silent = true
pages = ["welcome", "licence", "folder", "ready", "progress", "finish"]
install_before_finish = true
volume_size = "1.5 MiB"
compression = "bzip2"
level = 6
download_base = "https://example.invalid/data/"

[setup.wizard]
width = 640
font = { face = "Tahoma", height = -11 }

[setup.button_bar]
color = "#102030"
separator = false

[layouts.welcome]
banner_height = 60
banner_color = "#FFFFFF"
flags = ["banner-line"]
[[layouts.welcome.controls]]
kind = "richtext"
id = 1000
style = 0x50000000
rect = [10, 10, 300, 40]

[[languages]]
id = "en"
licence = "licence.txt"
[languages.messages]
"7/0" = "Fernpad Setup"

[[languages]]
id = "de"
lang_ids = [0x0407, 0x0807]

[[components]]
id = "core"
name = "Program"
description = { all = "The program", de = "Das Programm" }
selected = true

[[files]]
source = "bin/*.exe"
into = "bin"
component = "core"
check_version = false
overwrite = "move-aside"
os = ["winxp", "vista", "win7"]
run = { when = "launch", wait = true, arguments = "--first-run" }
[[files.shortcuts]]
folder = ["#Start Menu#\\Fernpad", "#Desktop#"]
name = "Fernpad"
window = "maximized"

[[folders]]
name = "data"

[[registry]]
root = "HKLM"
key = "Software\\Fernpad"
name = "Count"
data = 3

[[ini]]
file = "#InstallDir#\\fernpad.ini"
section = "Main"
key = "Lang"
value = "en"
languages = ["en"]

[[text_edits]]
file = "readme.txt"
text = "Hello"
pattern_hex = "0d0a"

[backdrop]
gradient = true
color = "#000080"
title = "Fernpad"
)TOML";
  WriteText(dir / "licence.txt", "terms");
  Project p = LoadProjectText(toml, "project.toml", dir.path());
  EXPECT_EQ(p.product.name.all, "Fernpad");
  // A table of texts has "all" as the general value and language ids for the exceptions, so
  // `For("de")` must pick the German entry over "Fernpad".
  EXPECT_EQ(p.product.name.For("de"), "Fernpad (deutsch)");
  EXPECT_EQ(p.product.defaultFolder.all, "#Program Files#\\Quillfern\\Fernpad");
  EXPECT_EQ(p.product.folderRegistry.root, RegistryRootIndex::CurrentUser);
  EXPECT_EQ(p.product.folderRegistry.value, "Path");
  // This root is held as the Windows handle value of HKEY_LOCAL_MACHINE, while the remembered
  // folder above holds its root as a `RegistryRootIndex`. The two forms are not interchangeable.
  EXPECT_EQ(p.product.installedKeyRoot, 0x80000002u);
  EXPECT_TRUE(p.product.appendToUninstaller);
  EXPECT_TRUE(p.setup.silent);
  // Page names become page type numbers in the order written. Type 1, "information", is not in the
  // list, so the numbers jump from 0 for "welcome" to 2 for "licence".
  EXPECT_EQ(p.setup.pages, (std::vector<uint8_t>{0, 2, 3, 4, 5, 6}));
  EXPECT_EQ(p.setup.pageFlags, 0x20u);
  // A size may have a fraction: 1.5 * 1024 * 1024 = 1572864 bytes.
  EXPECT_EQ(p.setup.volumeSize, 1572864u);
  EXPECT_EQ(p.setup.compression, Compression::Bzip2);
  EXPECT_EQ(p.setup.level, 6);
  EXPECT_EQ(p.setup.wizardWidth, 640);
  EXPECT_EQ(p.setup.wizardFont->face, "Tahoma");
  // "#102030" has red 0x10, green 0x20 and blue 0x30. Red goes into the lowest byte, which gives
  // 0x302010.
  EXPECT_EQ(p.setup.buttonBarColor, 0x302010u) << "colours are stored as 0x00BBGGRR";
  EXPECT_EQ(p.setup.buttonBarSeparator, false);
  // Layouts are keyed by page type number, so [layouts.welcome] is found under 0. The check has to
  // be an ASSERT before the `[0]` lookups below, since they rely on the entry being there.
  ASSERT_EQ(p.setup.layouts.count(0), 1u);
  EXPECT_EQ(p.setup.layouts[0].flags, 0x100u);
  EXPECT_EQ(p.setup.layouts[0].pageControls.at(0).kind, 15);
  // The third number of `rect` is the right edge and not a width: with a left edge of 10, a width
  // of 300 would have given 310.
  EXPECT_EQ(p.setup.layouts[0].pageControls.at(0).right, 300);
  ASSERT_EQ(p.languages.size(), 2u);
  // The message name "7/0" is split at the slash into the pair {7, 0}, group first and index
  // second.
  EXPECT_EQ(p.languages[0].messages.at({7, 0}), "Fernpad Setup");
  EXPECT_EQ(p.languages[1].langIds, (std::vector<uint16_t>{0x407, 0x807}));
  // One [[files]] entry and one [[folders]] entry make two elements, because folders are kept in
  // the same list as files. The pattern still counts as a single entry here. The size is asserted
  // since the code below indexes both.
  ASSERT_EQ(p.files.size(), 2u);
  const FileSpec& f = p.files[0];
  EXPECT_EQ(f.content.path, "bin/*.exe");
  EXPECT_EQ(f.into, "bin");
  EXPECT_EQ(f.overwrite, OverwriteMode::MoveAside);
  // Each named system adds its own bit, so three names give the combined mask 0x1C0000.
  EXPECT_EQ(f.osMask, 0x40000u | 0x80000u | 0x100000u);
  // "launch" is stored as phase 4. It is the last of the four names that the message for a missing
  // `run.when` offers.
  EXPECT_EQ(f.run.phase, 4);
  EXPECT_TRUE(f.run.wait);
  ASSERT_EQ(f.shortcuts.size(), 1u);
  EXPECT_EQ(f.shortcuts[0].folders.size(), 2u);
  EXPECT_EQ(f.shortcuts[0].windowState, 2);
  // The [[folders]] entry comes after the file and is told apart from it only by this flag.
  EXPECT_TRUE(p.files[1].folder);
  EXPECT_EQ(p.registry.at(0).type, RegistryValueType::Dword) << "a number is a DWORD";
  // The number is kept as text even though its type is DWORD, so later code has to convert "3"
  // again.
  EXPECT_EQ(p.registry.at(0).data, "3");
  EXPECT_EQ(p.ini.at(0).languages, std::vector<std::string>{"en"});
  // Each pair of hex digits in `pattern_hex` becomes one byte, so "0d0a" is a carriage return
  // followed by a line feed.
  EXPECT_EQ(p.textEdits.at(0).pattern, (ByteVector{0x0d, 0x0a}));
  EXPECT_TRUE(p.backdrop.fullScreen) << "a [backdrop] means a full-screen backdrop";
  // "#000080" has only a blue part, and blue is the highest of the three colour bytes, hence
  // 0x800000.
  EXPECT_EQ(p.backdrop.color1, 0x800000u);
}

// A ten-line project makes a working setup.
TEST(Project, TenLinesMakeASetup) {
  ScratchDir dir("ten-lines");
  // The source must really exist, because this test goes on to build the setup and does not stop
  // at loading.
  WriteText(dir / "app/fernpad.exe", "program");
  std::string toml = "[product]\nname = \"Fernpad\"\n\n[[files]]\nsource = \"app/fernpad.exe\"\n";
  Project p = LoadProjectText(toml, "project.toml", dir.path());
  InMemorySetup s = BuildSetupInMemory(p, TestOptions());
  EXPECT_EQ(s.stats.files, 1u);
  // The text has no [[languages]] table, yet the setup has one language: a project without any
  // gets a default.
  EXPECT_EQ(s.stats.languages, 1u);
}

TEST(Project, MistakesNameFileLineAndKey) {
  ScratchDir dir("mistakes");
  // The cases that name a.txt must fail for the mistake they show and not for a missing file, so
  // the file is created first.
  WriteText(dir / "a.txt", "a");
  struct Case {
    const char* toml;
    // Only the beginning of the error is compared with this text. The syntax error case uses that
    // to fix file and line while leaving the wording to the TOML reader.
    const char* message;
  } cases[] = {
      {"[product]\nname = \"X\"\n[[files]]\nsource = \"a.txt\"\ndest = \"foo\"\n",
       "project.toml:5: key 'files.dest': unknown destination kind 'foo' (known: install, windows, shared, "
       "fonts, "
       "install-flat, desktop, all-users-desktop, temp, folder, documents, appdata)"},
      {"[product]\nname = \"X\"\nnmae = \"Y\"\n", "project.toml:3: key 'product.nmae': unknown key"},
      {"[product]\nname = 5\n",
       "project.toml:2: key 'product.name': expected a text, or a table of texts by language id"},
      {"[product]\n", "project.toml:1: key 'product.name': is missing: the product needs a name"},
      {"name = \"X\"\n",
       "project.toml:1: key 'product': is missing: every project needs [product] with at least name = "
       "\"...\""},
      {"[product]\nname = \"X\"\n[setup]\npages = [\"welcome\", \"fnish\"]\n",
       "project.toml:4: key 'setup.pages': unknown page 'fnish' (known: welcome, information, licence, "
       "folder, ready, "
       "progress, finish, empty7, empty8, empty9, language, empty11, userinfo, notice, "
       "folder-and-components, license, "
       "info, components, user-info, language-choice)"},
      {"[product]\nname = \"X\"\n[setup.button_bar]\ncolor = \"red\"\n",
       "project.toml:4: key 'setup.button_bar.color': expected a colour like \"#1E3C78\" or \"none\", not "
       "'red'"},
      {"[product]\nname = \"X\"\n[setup]\nlevel = 12\n",
       "project.toml:4: key 'setup.level': must be between 0 and 9"},
      {"[product]\nname = \"X\"\n[setup]\nvolume_size = \"3 parsecs\"\n",
       "project.toml:4: key 'setup.volume_size': unknown size unit 'parsecs' (use B, KiB, MiB or GiB)"},
      {"[product]\nname = \"X\"\n[[languages]]\nid = \"en\"\n[languages.messages]\n\"seven\" = \"x\"\n",
       "project.toml:6: key 'languages.messages.seven': a message is named \"group/index\", for example "
       "\"7/0\""},
      {"[product]\nname = \"X\"\n[[files]]\nsource = \"a.txt\"\nrun = { wait = true }\n",
       "project.toml:5: key 'files.run.when': is missing: end-of-install, finish-page, after-wizard or "
       "launch"},
      {"[product]\nname = \"X\"\n[[files]]\nsource = \"a.txt\"\nos = [\"beos\"]\n",
       "project.toml:5: key 'files.os': unknown system 'beos' (known: win95, win98, winme, nt4, win2000, "
       "winxp, vista, "
       "win7, 9x, nt, all)"},
      {"[product]\nname = \"X\"\n[[files]]\ncomponent = \"core\"\n",
       "project.toml:3: key 'files.source': is missing: name the file to install"},
      {"[product]\nname = \"X\"\nfolder = \"a\nb\"\n",
       "project.toml:3: "},  // a TOML syntax error: line of the error
  };
  for (const Case& c : cases) {
    std::string got = BuildError_(dir, c.toml);
    // `substr` cuts the answer to the length of the expected text. When a faulty project builds
    // after all, `got` is empty and differs from every message in the table, so the case fails as
    // it should.
    EXPECT_EQ(got.substr(0, std::string(c.message).size()), c.message) << c.toml;
    // The comparison above ignores what follows the expected beginning, so a line break further on
    // would only be noticed here.
    EXPECT_EQ(got.find('\n'), std::string::npos) << "one line: " << got;
  }
}

TEST(Project, WhatTheRuntimeWouldRefuseIsRefused) {
  ScratchDir dir("refusals");
  WriteText(dir / "a.txt", "a");
  std::string head = "[product]\nname = \"X\"\n";
  std::string langs;
  for (int i = 0; i < 17; ++i)
    langs += "[[languages]]\nid = \"l" + std::to_string(i) + "\"\ncatalogue = \"en\"\n";
  struct Case {
    // Backslashes are unescaped twice, first by C++ and then by TOML. The literal `\\\\abs.txt`
    // reaches the TOML reader as `\\abs.txt` and is read as `\abs.txt`, the form the message
    // quotes.
    std::string toml;
    // This is a `std::string` because one message contains the path of the scratch folder, known
    // only at run time. As in the table above it is a beginning only: the text for a volume that
    // is too small stops before the size that setup.exe needs, which may change with the program.
    std::string message;
  } cases[] = {
      {head + "[[files]]\nsource = \"a.txt\"\nname = \"\\\\abs.txt\"\n",
       "project.toml:5: key 'files.name': unsafe relative name '\\abs.txt': the name is rooted (starts with "
       "a backslash)"},
      {head + "[[files]]\nsource = \"a.txt\"\nname = \"C:\\\\x.txt\"\n",
       "project.toml:5: key 'files.name': unsafe relative name 'C:\\x.txt': the name contains a colon (a "
       "drive or a stream)"},
      {head + "[[files]]\nsource = \"a.txt\"\nname = \"x.txt:ads\"\n",
       "project.toml:5: key 'files.name': unsafe relative name 'x.txt:ads': the name contains a colon (a "
       "drive or a stream)"},
      {head + "[[files]]\nsource = \"a.txt\"\nname = \"sub/x.txt\"\n",
       "project.toml:5: key 'files.name': unsafe relative name 'sub/x.txt': the name contains a forward "
       "slash; separate "
       "folders with a backslash"},
      {head + "[[files]]\nsource = \"a.txt\"\nname = \"sub\\\\\\\\x.txt\"\n",
       "project.toml:5: key 'files.name': unsafe relative name 'sub\\\\x.txt': the name has an empty "
       "component"},
      {head + "[[files]]\nsource = \"a.txt\"\nname = \"sub\\\\.\\\\x.txt\"\n",
       "project.toml:5: key 'files.name': unsafe relative name 'sub\\.\\x.txt': the name has a '.' "
       "component"},
      {head + "[[files]]\nsource = \"a.txt\"\ninto = \"..\"\n",
       "project.toml:4: key 'files.source': unsafe relative name '..\\a.txt': the name has a '..' component"},
      {head + "[[folders]]\nname = \"logs\\\\.. \"\n",
       "project.toml:4: key 'folders.name': unsafe relative name 'logs\\.. ': the name has a component of "
       "only dots and "
       "spaces"},
      {head + langs,
       "project.toml:51: key 'languages': a setup holds at most 16 languages; this is language 17"},
      {head + "[setup]\npages = [0, 15]\n",
       "project.toml:4: key 'setup.pages': page type 15 does not exist (0 to 14)"},
      {head + "[setup]\npages = [0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]\n",
       "project.toml:4: key 'setup.pages': a page sequence holds at most 19 pages"},
      {head + "[setup]\npages = [\"licence\"]\n",
       "project.toml:4: key 'setup.pages': the licence page is shown, but language 'en' has no licence text"},
      {head + "[setup.single_page]\npage = 15\n",
       "project.toml:4: key 'setup.single_page.page': page type 15 does not exist (0 to 14)"},
      {head + "[setup.single_page]\npage = \"folder\"\nlanguage = \"fr\"\n",
       "project.toml:5: key 'setup.single_page.language': names language 'fr', which the project does not "
       "have"},
      {head + "[[languages]]\nid = \"xx\"\n",
       "project.toml:4: key 'languages.id': no built-in catalogue 'xx' (built in: en, de, fr); for another "
       "language "
       "write catalogue = \"en\" and override the messages"},
      {head + "[[languages]]\nid = \"en\"\n[languages.messages]\n\"7/10\" = \"in use: %d\"\n",
       "project.toml:6: key 'languages.messages.7/10': message 7/10: "},
      {head + "[[files]]\nsource = \"a.txt\"\nexternal = true\n",
       "project.toml:5: key 'files.external': external data needs [setup] download_base, the place the setup "
       "fetches it "
       "from"},
      {head + "[[files]]\nsource = \"a.txt\"\n[[files]]\nsource = \"a.txt\"\n",
       "project.toml:6: key 'files.source': 'a.txt' goes to the same place as 'a.txt' in language 'en'"},
      {head + "[[files]]\nsource = \"a.txt\"\ncheck_version = true\n",
       "project.toml:5: key 'files.check_version': 'a.txt' has no version resource to compare; give the "
       "version in "
       "[files.version]"},
      {head + "[uninstaller]\nremove_registry = [ { root = \"HKCU\", key = \"Software\\\\\" } ]\n",
       "project.toml:4: key 'uninstaller.remove_registry.key': registry removal item: registry removal item names a "
       "key with fewer than two levels"},
      {head + "[uninstaller]\nremove_files = [ \"..\\\\*.txt\" ]\n",
       "project.toml:4: key 'uninstaller.remove_files': unsafe folder in '..\\*.txt': the name has a '..' "
       "component"},
      {head + "[uninstaller]\nremove_files = [ \"logs\\\\\" ]\n",
       "project.toml:4: key 'uninstaller.remove_files': file removal item: file removal item has a mask"},
      {head + "[uninstaller]\nuninstall_data = \"a.txt\"\nremove_files = [ \"*.bak\" ]\n",
       "project.toml:4: key 'uninstaller.uninstall_data': give either uninstall_data or remove_registry and "
       "remove_files, not both"},
      {head + "[[files]]\nsource = \"a.txt\"\ndelta_base = \"b.txt\"\n",
       "project.toml:5: key 'files.delta_base': names 'b.txt', which is no file of the project"},
      {head + "[[files]]\nsource = \"a.txt\"\ncomponent = \"core\"\n",
       "project.toml:5: key 'files.component': names component 'core', which is not declared"},
      {head + "[[files]]\nsource = \"*.dll\"\n",
       "project.toml:4: key 'files.source': no file matches '*.dll'"},
      {head + "[[files]]\nsource = \"missing.txt\"\n",
       "project.toml:4: key 'files.source': cannot read '" +
           (std::filesystem::path(dir.path()) / "missing.txt").string() + "': no such file"},
      {head + "[setup]\nremove_previous_version = true\n",
       "project.toml:4: key 'setup.remove_previous_version': removing an earlier version needs an "
       "[uninstaller]: the "
       "setup finds the earlier version through it"},
      {head + "[[registry]]\nkey = \"Software\\\\X\"\ndata = \":hex:00\"\n",
       "project.toml:5: key 'registry.data': a text value cannot start with \":hex:\" (the setup would write "
       "binary "
       "data); use type = \"binary\""},
      {head + "[[registry]]\nkey = \"Software\\\\X\"\ntype = \"dword\"\ndata = \"12abc\"\n",
       "project.toml:6: key 'registry.data': a dword value is a whole number that fits in 32 bits, not "
       "'12abc'"},
      {head + "[[text_edits]]\nfile = \"a.txt\"\ntext = \"x\"\n",
       "project.toml:3: key 'text_edits.append': give exactly one of append = true, position or pattern"},
      {head +
           "[[files]]\nsource = \"a.txt\"\n[[files.shortcuts]]\nfolder = \"#Desktop#\"\nname = \"a\\\\b\"\n",
       "project.toml:7: key 'files.shortcuts.name': a shortcut name is a file name: '\\' is not allowed in "
       "'a\\b'"},
      {head + "[setup]\nvolume_size = 100\n",
       "project.toml:4: key 'setup.volume_size': is 100 bytes, but setup.exe needs "},
      {head + "[setup.wizard]\nwidth = 300\n",
       "project.toml:3: key 'setup.wizard': the default layouts do not fit: "},
  };
  // Both stages of `BuildError_` matter here: a pattern without matches, for one, passes loading
  // and is refused in the build.
  for (const Case& c : cases) {
    std::string got = BuildError_(dir, c.toml);
    EXPECT_EQ(got.substr(0, c.message.size()), c.message) << c.toml;
    EXPECT_EQ(got.find('\n'), std::string::npos) << "one line: " << got;
  }
}

// A pattern's matches are named by their path below the base folder (by
// default the folder before the first wildcard), inside `into`; a pattern
// cannot rename its matches, and the base must be a folder above each one.
TEST(Project, PatternsNameTheirMatchesBelowTheBase) {
  // The tree has one DLL directly in app/bin and one a folder deeper, so a pattern with `*` and
  // one with `**` give different lists. The readme must never turn up among the DLLs.
  ScratchDir dir("patterns");
  WriteText(dir / "app/bin/a.dll", "a");
  WriteText(dir / "app/bin/sub/b.dll", "b");
  WriteText(dir / "app/readme.txt", "r");
  const std::string head = "[product]\nname = \"X\"\n[[files]]\n";
  struct Case {
    std::string file;
    std::vector<std::string> names;  // of the file records, in order
    // An empty message means that the project has to build.
    std::string message;             // or the error
  } cases[] = {
      {"source = \"app/bin/*.dll\"\n", {"a.dll"}, ""},
      {"source = \"app/bin/**/*.dll\"\n", {"a.dll", "sub\\b.dll"}, ""},
      {"source = \"app/**/*.dll\"\nbase = \"app\"\n", {"bin\\a.dll", "bin\\sub\\b.dll"}, ""},
      {"source = \"app\\\\bin\\\\*.dll\"\ninto = \"lib/x\\\\\"\n", {"lib\\x\\a.dll"}, ""},
      {"source = \"./app/bin/*.dll\"\nbase = \"./app/\"\n", {"bin\\a.dll"}, ""},
      {"source = \"*/readme.txt\"\n", {"app\\readme.txt"}, ""},
      {"source = \"app/bin/*.dll\"\nname = \"x.dll\"\n", {},
       "project.toml:5: key 'files.name': cannot rename the matches of a pattern; use into"},
      {"source = \"app/bin/*.dll\"\nbase = \"app/lib\"\n", {},
       "project.toml:5: key 'files.base': 'app/lib' is not a folder above the match 'app/bin/a.dll'"},
  };
  for (const Case& c : cases) {
    // Names and error are declared outside the try block so that both can be compared afterwards:
    // a failing case must give no names, and a good one no error.
    std::vector<std::string> names;
    std::string error;
    try {
      Project p = LoadProjectText(head + c.file, "project.toml", dir.path());
      // The names are read back from the bytes of the finished setup and not from the project
      // model, so the whole way through building, reading and inspecting is covered.
      Json inspected = InspectSetup(ReadSetupBytes(BuildSetupInMemory(p, TestOptions()).setup, "setup.exe"));
      // No case declares a language, so the file records are all under the one default language,
      // at index 0.
      for (const Json& r : inspected.Find("languages")->items()[0].Find("files")->items())
        names.push_back(r.Find("name")->str());
    } catch (const ProjectError& e) {
      error = e.what();
    }
    // The order counts as well as the content, so the matches of a pattern have to come out in a
    // fixed order.
    EXPECT_EQ(names, c.names) << c.file;
    // Here the complete message is compared, unlike the tables above, which check only its
    // beginning.
    EXPECT_EQ(error, c.message) << c.file;
  }
}
