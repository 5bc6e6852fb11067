// The project: a plain model of everything a setup package can contain, in
// the vendor's terms (files with their source paths, components by id, texts
// in UTF-8). LoadProject fills it from a TOML project file; tests and the
// runtime's fixture builders fill it directly. BuildSetup (build.h) checks it
// and turns it into the package.
//
// Defaults are the ones most vendors want: a project with a product name, one
// file and nothing else builds a working English setup with the standard
// pages, installing into "#Program Files#\<product>".
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "builder/error.h"

namespace qf::builder {

using ByteVector = std::vector<uint8_t>;

// A text that may differ by language: `all` unless `perLanguage` has an entry
// for the language id.
struct Localized {
  std::string all;
  std::map<std::string, std::string> perLanguage;

  Localized() = default;
  Localized(std::string s) : all(std::move(s)) {}
  Localized(const char* s) : all(s) {}
  const std::string& For(const std::string& language) const {
    auto it = perLanguage.find(language);
    return it == perLanguage.end() ? all : it->second;
  }
  bool Empty() const { return all.empty() && perLanguage.empty(); }
};

// File content: a path on the build machine, or bytes handed over directly.
struct Content {
  std::string path;                 // relative paths are taken from the project folder
  std::optional<ByteVector> bytes;  // wins over path when set
  bool Empty() const { return path.empty() && !bytes; }
};

enum class Compression : uint8_t { Zlib = 1, Bzip2 = 2 };

// A LOGFONTW in plain fields.
struct FontSpec {
  int32_t height = -11;  // pixels; negative = character height
  int32_t width = 0;
  int32_t escapement = 0;
  int32_t orientation = 0;
  int32_t weight = 400;  // 400 normal, 700 bold
  uint8_t italic = 0;
  uint8_t underline = 0;
  uint8_t strikeOut = 0;
  uint8_t charSet = 1;  // DEFAULT_CHARSET
  uint8_t outPrecision = 0;
  uint8_t clipPrecision = 0;
  uint8_t quality = 0;
  uint8_t pitchAndFamily = 0;
  std::string face = "Tahoma";
};

// Registry root index of the entry lists and the remembered folder.
enum class RegistryRootIndex : uint32_t {
  ClassesRoot = 0,
  CurrentUser = 1,
  LocalMachine = 2,
  Users = 3,
  MachineOrUser = 4,  // HKEY_LOCAL_MACHINE when writable, otherwise HKEY_CURRENT_USER
};

// ---------------------------------------------------------------------------
// Product and setup settings

struct FolderRegistry {
  RegistryRootIndex root = RegistryRootIndex::MachineOrUser;
  std::string key;    // empty = not remembered in the registry
  std::string value;  // value name; for MachineOrUser "machineName\userName" is allowed
  bool store = true;  // write the folder there after installing
};

struct FolderIni {
  std::string file;  // empty = not remembered in an INI file
  std::string section;
  std::string key;
  bool store = true;
};

struct ProductSettings {
  Localized name;           // ProductName: uninstall entry, folder page, caption
  Localized defaultFolder;  // empty = "#Program Files#\<name>"
  bool folderEditable = true;
  bool appendNameOnBrowse = true;  // a browsed folder gets the product name appended
  bool fullSizeSpaceEstimate = false;
  // What the uninstall entry tells of the product (with the extras chunk);
  // empty values are left out.
  std::string version;      // DisplayVersion
  std::string publisher;    // Publisher
  std::string url;          // URLInfoAbout
  std::string supportUrl;   // HelpLink
  std::string description;  // Comments
  FolderRegistry folderRegistry;
  FolderIni folderIni;
  uint32_t installedKeyRoot = 0;  // HKEY value (0x80000002 = HKLM); 0 = no installed-product test
  std::string installedKeyPath;
  bool uninstallEntry = true;                // register the uninstall entry (needs an uninstaller)
  bool uninstallForMachine = true;           // the entry goes under HKEY_LOCAL_MACHINE on NT systems
  bool appendToUninstaller = false;          // append this log to an existing uninstaller
  std::optional<bool> finishRunButton;       // default: when a phase-4 document exists
  std::optional<bool> finishLaunchCheckbox;  // default: when a phase-4 program exists
  Origin origin;
};

// One control of a page layout or of the button bar.
struct ControlSpec {
  uint16_t kind = 1;  // 1 STATIC, 2 EDIT, 3-6 BUTTON, 12 progress, 15 rich text, 16 tree view
  uint16_t id = 0;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  uint32_t flags = 0;  // bit 0: editable rich text
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// A page layout that replaces the default one of its page type.
struct LayoutSpec {
  uint32_t flags = 0;
  uint32_t pageColor = 0xFFFFFFFF;
  uint32_t pageTextColor = 0xFFFFFFFF;
  uint32_t editColor = 0xFFFFFFFF;
  int32_t leftPanelWidth = 0;
  uint32_t leftPanelColor = 0xFFFFFFFF;
  uint32_t leftPanelBitmap = 0;
  int32_t bannerHeight = 0;
  uint32_t bannerColor = 0xFFFFFFFF;
  uint32_t bannerTextColor = 0xFFFFFFFF;
  uint32_t bannerBitmap = 0;
  std::vector<ControlSpec> pageControls;
  std::vector<ControlSpec> bannerControls;
  Origin origin;
};

struct BackdropBitmapSpec {
  int32_t width = 0;  // screen size this bitmap is meant for
  int32_t height = 0;
  Content bitmap;  // a complete .bmp file
  Origin origin;
};

struct BackdropSpec {
  bool fullScreen = false;
  bool gradient = false;
  bool maximized = false;
  bool framed = false;
  uint32_t color1 = 0x00800000;  // 0x00BBGGRR
  uint32_t color2 = 0x00000000;
  uint32_t imageFlags = 0;  // BackdropImage* bits of the header flags
  std::vector<BackdropBitmapSpec> bitmaps;
  std::string title;  // empty = no title chunk
  bool titleStyleSet = false;
  uint32_t titleShadowColor = 0x00000000;
  uint32_t titleTextColor = 0x00FFFFFF;
  bool titleRightAligned = false;
  FontSpec titleFont{-36, 0, 0, 0, 700, 1, 0, 0, 1, 0, 0, 0, 0, "Times New Roman"};
  Origin origin;
};

struct SinglePageSpec {
  uint8_t page = 3;      // page type shown alone
  std::string language;  // empty = chosen by the user's language
  Origin origin;
};

struct SetupSettings {
  bool silent = false;
  bool askRestartWhenSilent = false;
  bool alwaysRestart = false;  // every installation ends asking for a restart (message 6/9)
  bool removePreviousVersion = false;
  bool removeOtherLanguageVersions = false;
  std::vector<uint8_t> pages;  // page sequence; empty = the default sequence
  uint32_t pageFlags = 0;      // 0x20 install before finish, 0x40 no finish page, 0x20000000 title in caption
  std::optional<int32_t> wizardWidth;  // default: the size the default layouts are drawn for
  std::optional<int32_t> wizardHeight;
  std::optional<FontSpec> wizardFont;
  std::optional<uint32_t> buttonBarColor;
  std::optional<int32_t> buttonBarHeight;
  std::optional<std::vector<ControlSpec>> buttonBarControls;
  std::optional<bool> buttonBarSeparator;  // Flags2 bit 0; default the default frame's
  bool themedControls = true;              // Flags2 bit 1
  std::string requiredFile;
  std::string downloadBase;
  uint64_t volumeSize = 0;  // largest size of setup.exe and of each data volume; 0 = one file
  Compression compression = Compression::Zlib;
  int level = 9;
  std::optional<SinglePageSpec> singlePage;
  std::map<int, LayoutSpec> layouts;  // page type -> replacement layout
  std::vector<Content> pageBitmaps;   // bitmap numbers 1, 2, ... (.bmp files)
  std::optional<bool> fileTimes;      // default for files: store modification times (true)
  bool extras = true;                 // write the extras chunk (what Quillfern Setup adds to the format)
  bool rollback = true;               // with the extras chunk: a cancelled or failed installation is undone
  Origin origin;
};

// ---------------------------------------------------------------------------
// Languages

// (group, index) of a message.
using MessageKey = std::pair<int, int>;

struct LanguageSpec {
  std::string id;                                // "en", "de", "fr" or any id of the vendor's
  std::string catalogue;                         // built-in catalogue the texts start from; empty = id
  std::string name;                              // displayed name; empty = the catalogue's
  std::optional<std::vector<uint16_t>> langIds;  // Windows language ids; default the catalogue's
  std::map<MessageKey, std::string> messages;    // overrides
  Content licence;                               // licence text (plain text or the page markup)
  Content information;                           // text of the information page
  Content notice;                                // text of the notice page
  std::optional<std::vector<uint8_t>> pages;     // page sequence of this language only
  Origin origin;
};

// ---------------------------------------------------------------------------
// Components

struct ComponentSpec {
  std::string id;      // how files refer to it
  std::string parent;  // id of the parent component; empty = top level
  Localized name;
  Localized description;
  bool chosen = true;
  bool expanded = true;
  Origin origin;
};

// ---------------------------------------------------------------------------
// Files

enum class DestinationKind : uint32_t {
  Install = 0,  // install folder, with subfolders
  Windows = 1,  // file name only below
  Shared = 2,
  Fonts = 3,
  InstallFlat = 4,
  Desktop = 5,
  AllUsersDesktop = 6,
  Temp = 7,
  Folder = 8,     // the record's destination folder text
  Documents = 9,  // with subfolders
  AppData = 10,   // with subfolders
};

enum class Registration : uint8_t { None, ComServer, RegistryScript, TypeLibrary };
enum class OverwriteMode : uint8_t { ReplaceAtRestart = 0, MoveAside = 1, MustNotBeInUse = 2 };

struct RunSpec {
  int phase = 0;              // 0 = not run; 1 end of install, 2 finish page, 3 after the wizard, 4 launch
  bool document = false;      // open with the associated program
  bool wait = false;          // wait for the program to end
  bool deleteAfter = false;   // delete the file after it has run (implies wait)
  bool ask = false;           // ask the user first
  bool afterRestart = false;  // phases 1 and 2: run after a pending restart instead
  std::string arguments;
};

struct ShortcutSpec {
  std::vector<std::string> folders;  // "#Start Menu#\Product", "#Desktop#", "Tools\Sub", ...
  Localized name;                    // file name; ".lnk" is added when missing
  std::string arguments;
  std::string iconFile;  // relative to the install folder; empty = the target's icons
  uint16_t iconIndex = 0;
  int windowState = 0;  // 0 normal, 1 minimised, 2 maximised
  bool allUsers = false;
  Origin origin;
};

struct VersionSpec {
  uint32_t fileVersionHigh = 0, fileVersionLow = 0;
  uint32_t productVersionHigh = 0, productVersionLow = 0;
  uint32_t languageId = 0;
};

struct FileSpec {
  Content content;   // the file; content.path may be a glob ("bin/*.dll", "docs/**/*")
  std::string name;  // relative name in the package (one file); default: `into` and the file name
  std::string into;  // folder below the destination that the file or the glob's matches go to
  std::string
      base;  // part of a glob match's path that is cut off; default the part before the first wildcard
  bool folder = false;  // folder record: creates `name`, no content
  DestinationKind dest = DestinationKind::Install;
  std::string destFolder;              // for DestinationKind::Folder, with variables
  std::string component;               // component id; empty = always installed
  std::vector<std::string> languages;  // empty = every language
  bool checkVersion = false;
  bool checkLanguage = false;
  std::optional<bool> fileTimes;
  bool noCancelAfter = false;
  bool fromSourceFolder = false;  // not stored: copied from the folder of setup.exe
  bool onlyIfAbsent = false;
  bool keepAtUninstall = false;
  bool sourceFile = false;  // not installed: names a file next to setup.exe
  bool shared = false;
  bool screenSaver = false;
  Registration registration = Registration::None;
  bool readOnly = false;
  bool deleteAtEnd = false;
  OverwriteMode overwrite = OverwriteMode::ReplaceAtRestart;
  uint32_t osMask = 0;    // 0 = every system
  bool external = false;  // data in an external "%d.bin" file
  RunSpec run;
  int dotNet = 0;  // .NET Framework version this file installs, 1 to 7
  std::optional<Compression> compression;
  std::optional<int> level;
  std::vector<ShortcutSpec> shortcuts;
  std::vector<uint32_t> extensionValues;
  std::optional<VersionSpec> version;  // default: read from the file's version resource
  std::string deltaBase;               // store as a delta against the file of this relative name
  Origin origin;
};

// ---------------------------------------------------------------------------
// Entries

struct IniEntrySpec {
  std::string file;  // relative name of a package file, or a path with variables
  std::string section, key, value;
  bool onlyIfAbsent = false;
  uint16_t codePage = 0;  // 0 = wide-character write
  std::vector<std::string> languages;
  Origin origin;
};

enum class RegistryValueType : uint8_t { String, Dword, Binary };

struct RegistryEntrySpec {
  RegistryRootIndex root = RegistryRootIndex::MachineOrUser;
  std::string key;
  std::string name;  // empty = default value (for a removal: the whole key)
  std::string data;  // text; decimal number for Dword; "01,02,ff" for Binary
  RegistryValueType type = RegistryValueType::String;
  bool onlyIfAbsent = false;
  bool remove = false;
  std::vector<std::string> languages;
  Origin origin;
};

struct TextEditSpec {
  std::string file;
  std::string text;
  std::optional<uint64_t> position;
  ByteVector pattern;  // write right after its first occurrence
  bool append = false;
  bool ensureLineBreak = false;
  bool utf16 = false;
  std::vector<std::string> languages;
  Origin origin;
};

// ---------------------------------------------------------------------------
// Uninstaller, extension library

// Something the uninstaller removes besides what the log lists.
struct RegistryRemovalSpec {
  RegistryRootIndex rootIndex = RegistryRootIndex(4);  // HKLM-or-HKCU: both HKLM and HKCU
  std::string key;                // below the root, at least two levels
  std::optional<std::string> name;  // a value to delete ("" = the default value); none = the whole key
  Origin origin;
};
struct FileRemovalSpec {
  std::string pattern;  // below the uninstaller's folder: "logs\*.log", "*.tmp"
  Origin origin;
};

struct UninstallerSpec {
  bool present = false;                // the project asks for an uninstaller
  Content program;                     // the uninstaller's image; empty with present = qfuninst.exe
  std::string name = "uninstall.exe";  // relative name of the uninstaller record
  DestinationKind dest = DestinationKind::Install;
  std::map<std::string, Content> recordData;     // per language: the record's data stream
  Content recordDataAll;                         // for languages without an entry
  std::map<std::string, Content> uninstallData;  // per language: UninstallData body
  Content uninstallDataAll;
  // qfuninst.exe's removal items, written as every language's UninstallData
  // (instead of uninstall_data).
  std::vector<RegistryRemovalSpec> removeRegistry;
  std::vector<FileRemovalSpec> removeFiles;
  Origin origin;
};

struct ExtensionSpec {
  Content library;  // DLL; empty = none
  Content data;     // ExtensionData body
  Origin origin;
};

// ---------------------------------------------------------------------------

struct Project {
  std::string file;    // the project file, for messages; empty for API projects
  std::string folder;  // base of relative paths; empty = current folder
  ProductSettings product;
  SetupSettings setup;
  std::vector<LanguageSpec> languages;  // empty = English alone
  std::vector<ComponentSpec> components;
  std::vector<FileSpec> files;
  std::vector<IniEntrySpec> ini;
  std::vector<RegistryEntrySpec> registry;
  std::vector<TextEditSpec> textEdits;
  UninstallerSpec uninstaller;
  ExtensionSpec extension;
  BackdropSpec backdrop;
};

// Reads a TOML project file. Throws ProjectError naming file, line and key.
Project LoadProject(const std::string& path);
// The same from text in memory; `name` stands for the file in messages and
// `folder` is the base of relative paths.
Project LoadProjectText(const std::string& text, const std::string& name, const std::string& folder);

}  // namespace qf::builder
