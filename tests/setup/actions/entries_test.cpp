// Registry, INI and text-file entries under Wine, from packages built in the
// test and loaded by the real loader: every registry entry form, deletions
// of values and trees, only-if-absent on present and empty values, the root
// that falls back to the current user, INI entries into a file of the
// package, into a path and in a code page, text edits that append, write at
// a position or after a pattern found far into a large file, the remembered
// install folder, and the extension library's view of each write.
#include "actions/entries.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "services/extension.h"
#include "engine/plan.h"
#include "format/entries_write.h"
#include "package/loader.h"
#include "package/messages.h"
#include "setup/actions/entries_extension/entries_extension.h"
#include "setup/package/package_fixture.h"
#include "setup/app/setup_runner.h"
#include "setup/base/wine_fixtures.h"
#include "base/runcontrol.h"
#include "base/runvalues.h"
#include "base/sysapi.h"
#include "support/runtime_state.h"

namespace {

using qf::format::Bytes;
using qf::format::ChunkId;
using qf::format::FileRecordModel;
using qf::format::IniEntryModel;
using qf::format::LanguageBlockModel;
using qf::format::RegistryEntryModel;
using qf::format::TextFileEditModel;
namespace F = qf::format;

// Copies unit by unit, which loses nothing because wchar_t has 16 bits on Windows, like char16_t.
std::wstring W(const std::u16string& s) {
  return std::wstring(s.begin(), s.end());
}
std::u16string U(const std::wstring& s) {
  return std::u16string(s.begin(), s.end());
}
std::string Str(const Bytes& b) {
  return std::string(b.begin(), b.end());
}
Bytes BytesOf(const std::string& s) {
  return Bytes(s.begin(), s.end());
}
// Gives the string's memory as it is: little-endian units without a byte order mark or terminator.
std::string Utf16Bytes(const std::wstring& s) {
  return std::string(reinterpret_cast<const char*>(s.data()), s.size() * sizeof(wchar_t));
}
// The first call measures, the second converts. As the length is passed explicitly, no terminator
// is counted or written. An empty string makes both calls fail with 0, which gives an empty
// result.
std::string InCodePage(const std::wstring& s, UINT codePage) {
  int n = WideCharToMultiByte(codePage, 0, s.c_str(), int(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(codePage, 0, s.c_str(), int(s.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// ---- Registry helpers (the system's own functions) --------------------------------------

struct Value {
  // Stays false if the key or the value is missing. An empty value that is present has exists set
  // and no data, which is how the tests tell the two apart.
  bool exists = false;
  DWORD type = 0;
  Bytes data;
};

Value ReadValue(HKEY root, const std::wstring& key, const std::wstring& name) {
  Value v;
  HKEY k;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return v;
  DWORD size = 0;
  if (RegQueryValueExW(k, name.c_str(), nullptr, &v.type, nullptr, &size) == ERROR_SUCCESS) {
    // Sized by the first query; the resize after the second one trims the data to the bytes
    // actually delivered.
    v.data.resize(size);
    v.exists = RegQueryValueExW(k, name.c_str(), nullptr, &v.type, v.data.data(), &size) == ERROR_SUCCESS;
    v.data.resize(size);
  }
  RegCloseKey(k);
  return v;
}

// Drops every trailing zero, so a comparison through this function cannot show whether the
// terminator was stored. A test that cares has to look at the size of the data.
std::wstring TextOf(const Value& v) {
  std::wstring s(reinterpret_cast<const wchar_t*>(v.data.data()), v.data.size() / sizeof(wchar_t));
  while (!s.empty() && s.back() == 0) s.pop_back();
  return s;
}

// Any failure to open counts as missing, a refused access included.
bool KeyExists(HKEY root, const std::wstring& key) {
  HKEY k;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

void SetValue(HKEY root, const std::wstring& key, const std::wstring& name, DWORD type, const void* data,
              DWORD size) {
  HKEY k;
  // Creates missing parent keys too. A failed assertion returns from this helper, not from the
  // test that called it.
  ASSERT_EQ(RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(k, name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
  RegCloseKey(k);
}
void SetText(HKEY root, const std::wstring& key, const std::wstring& name, const std::wstring& text) {
  // The stored size includes the terminator, as REG_SZ data should.
  SetValue(root, key, name, REG_SZ, text.c_str(), DWORD((text.size() + 1) * sizeof(wchar_t)));
}
void SetDword(HKEY root, const std::wstring& key, const std::wstring& name, DWORD number) {
  SetValue(root, key, name, REG_DWORD, &number, sizeof(number));
}

// The local machine's part of a test key goes with the test.
class MachineKeyCleanup {
 public:
  explicit MachineKeyCleanup(const std::wstring& key) : key_(key) {}
  // Runs even if an assertion leaves the test early. RegDeleteKeyW refuses a key that still has
  // subkeys, so the last call removes the shared parent only once it is empty.
  ~MachineKeyCleanup() {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, key_.c_str());
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, key_.c_str());
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"Software\\QuillfernTests");
  }

 private:
  std::wstring key_;
};

// A machine part that cannot be written, as for a user without the rights.
LONG WINAPI CreateKeyDeniedOnMachine(HKEY root, LPCWSTR key, DWORD reserved, LPWSTR className, DWORD options,
                                     REGSAM access, const LPSECURITY_ATTRIBUTES security, PHKEY result,
                                     LPDWORD disposition) {
  // Matches the predefined root handle alone. Every other root goes through to the real function,
  // so the fallback to the current user can really write.
  if (root == HKEY_LOCAL_MACHINE) return ERROR_ACCESS_DENIED;
  return ::RegCreateKeyExW(root, key, reserved, className, options, access, security, result, disposition);
}

// Deleting the key named "Stuck" fails, as for a key held by the system.
LONG WINAPI DeleteKeyStuck(HKEY root, LPCWSTR key) {
  // Compares the whole name as passed, so it takes effect when the caller deletes a subkey by its
  // own name relative to the opened parent, not by a full path.
  if (std::wstring(key) == L"Stuck") return ERROR_ACCESS_DENIED;
  return ::RegDeleteKeyW(root, key);
}

std::wstring IniText(const std::wstring& file, const std::wstring& section, const std::wstring& key) {
  wchar_t buffer[512] = {};
  GetPrivateProfileStringW(section.c_str(), key.c_str(), L"<none>", buffer, 512, file.c_str());
  return buffer;
}

// ---- Fixture ------------------------------------------------------------------------------------

struct Package {
  // A package that loads without further settings: one language and one file. A test fills in just
  // the lists it needs; Load writes no chunk for a list left empty.
  LanguageBlockModel language = pkgtest::LanguageModel();
  std::vector<FileRecordModel> records = {pkgtest::Record(u"readme.txt")};
  std::vector<IniEntryModel> ini;
  std::vector<RegistryEntryModel> registry;
  std::vector<TextFileEditModel> edits;
};

class Entries : public testing::Test {
 protected:
  void SetUp() override {
    // Comes first, so that it cannot undo the values set below and no state of an earlier test
    // remains.
    ResetRuntimeForTests();
    runControl.osClass = OsWin7Up;
    runControl.isNT = true;
    qftest::UseWorkBuffers();
    key_ = testKey_.subKey();
    app_ = folder_ / L"app";
    CreateDirectoryW(app_.c_str(), nullptr);
  }
  void TearDown() override {
    ResetRuntimeForTests();
  }

  // Encodes the model into a setup file in the test folder and loads it from there. The assertions
  // return from Load only, so after a failure the test body goes on with whatever state is left.
  void Load(const Package& p) {
    pkgtest::SetupFile f;
    f.Marker()
        .Chunk(ChunkId::SetupHeader, pkgtest::Header())
        .Chunk(ChunkId::LanguageBlock, F::EncodeLanguageBlock(p.language))
        .Chunk(ChunkId::FileTable, pkgtest::Table(p.records));
    if (!p.ini.empty()) f.Chunk(ChunkId::IniEntries, F::EncodeIniEntries(p.ini));
    if (!p.registry.empty()) f.Chunk(ChunkId::RegistryEntries, F::EncodeRegistryEntries(p.registry));
    if (!p.edits.empty()) f.Chunk(ChunkId::TextFileEdits, F::EncodeTextFileEdits(p.edits));
    // The tests in this file do not unpack file data, so 64 zero bytes serve as the data area.
    f.Data(Bytes(64, 0));
    std::wstring path = folder_ / L"setup.exe";
    ASSERT_TRUE(qftest::WriteTestFile(path, Str(f.bytes)));
    // LoadSetupPackage takes no argument and finds the file through this buffer, so the path has
    // to be set before the call.
    lstrcpynW(workBuffers.packagePath, path.c_str(), MAX_PATH);
    ASSERT_TRUE(LoadSetupPackage()) << (setupPackage.fault ? setupPackage.fault : "");
    // Set after the load, so that system class and install folder are the test's own, whatever
    // loading made of them. The folder gets a trailing backslash, which the expected values do not
    // have.
    runControl.osClass = OsWin7Up;
    SetInstallDir(app_ + L"\\");
  }
  // Cuts the folder to 259 characters plus terminator.
  void SetInstallDir(const std::wstring& dir) { lstrcpynW(workBuffers.InstallDir, dir.c_str(), MAX_PATH); }

  std::u16string Key(const std::wstring& below) const { return U(key_ + L"\\" + below); }

  // Tests put their own functions into sysApi and do not restore them themselves; they leave that
  // to this member.
  qftest::SysApiGuard guard_;
  qftest::FreshFolder folder_{L"entries"};
  qftest::FreshRegistryKey testKey_{L"entries"};
  std::wstring key_, app_;
};

// ---- Registry entries ------------------------------------------------------------------------

TEST_F(Entries, RegistryValueOfEveryForm) {
  std::u16string k = Key(L"Forms");
  Package p;
  // Each entry is root, flags, key, name and data. With RegistryDword the text is read as a number
  // up to the first character that is no digit, so "12abc" gives 12, and "-1" gives 0xFFFFFFFF.
  // Without that flag, a ":hex:" prefix in either case makes binary data, with commas or blanks
  // between the bytes. Nothing after the prefix gives an empty value, and "zz" gives a single zero
  // byte.
  p.registry = {
      {F::RootCurrentUser, 0, k, u"Text", u"#InstallDir#\\bin"},
      {F::RootCurrentUser, 0, k, u"", u"default value"},
      {F::RootCurrentUser, F::RegistryDword, k, u"Minus", u"-1"},
      {F::RootCurrentUser, F::RegistryDword, k, u"Digits", u"12abc"},
      {F::RootCurrentUser, F::RegistryDword, k, u"Largest", u"4294967295"},
      {F::RootCurrentUser, 0, k, u"Hex", u":hex:01,02,ff"},
      {F::RootCurrentUser, 0, k, u"Spaced", u":HEX:1 2 3"},
      {F::RootCurrentUser, 0, k, u"NoBytes", u":hex:"},
      {F::RootCurrentUser, 0, k, u"NoDigits", u":hex:zz"},
      {77, 0, k, u"OtherRoot", u"any other index is the current user"},
  };
  Load(p);
  ApplyRegistryEntries();

  // Lowest byte first, as the registry stores REG_DWORD: 12 becomes 0C 00 00 00.
  auto dword = [](uint32_t n) {
    return Bytes{uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
  };
  struct Expected {
    const wchar_t* name;
    DWORD type;
    Bytes data;
  } expected[] = {
      {L"Minus", REG_DWORD, dword(0xFFFFFFFF)},    {L"Digits", REG_DWORD, dword(12)},
      {L"Largest", REG_DWORD, dword(0xFFFFFFFF)},  {L"Hex", REG_BINARY, {0x01, 0x02, 0xFF}},
      {L"Spaced", REG_BINARY, {0x01, 0x02, 0x03}}, {L"NoBytes", REG_BINARY, {}},
      {L"NoDigits", REG_BINARY, {0x00}},
  };
  for (const Expected& e : expected) {
    Value v = ReadValue(HKEY_CURRENT_USER, W(k), e.name);
    ASSERT_TRUE(v.exists) << e.name;
    EXPECT_EQ(v.type, e.type) << e.name;
    EXPECT_EQ(v.data, e.data) << e.name;
  }
  Value t = ReadValue(HKEY_CURRENT_USER, W(k), L"Text");
  EXPECT_EQ(t.type, DWORD(REG_SZ));
  // #InstallDir# expands without the trailing backslash that Load put on the folder, or the path
  // would hold two in a row.
  EXPECT_EQ(TextOf(t), app_ + L"\\bin");
  // The 5 is the four characters of "\bin" plus the terminator, which TextOf would have hidden.
  EXPECT_EQ(t.data.size(), (app_.size() + 5) * sizeof(wchar_t)) << "the text is stored with its terminator";
  EXPECT_EQ(TextOf(ReadValue(HKEY_CURRENT_USER, W(k), L"")), L"default value");
  EXPECT_EQ(TextOf(ReadValue(HKEY_CURRENT_USER, W(k), L"OtherRoot")), L"any other index is the current user");
}

TEST_F(Entries, RegistryOnlyIfAbsent) {
  std::wstring k = key_ + L"\\Present";
  // With its terminator this takes 1202 bytes. A presence check with a smaller buffer must count
  // "does not fit" as present, or the value would be overwritten.
  std::wstring longText(600, L'x');
  SetText(HKEY_CURRENT_USER, k, L"Long", longText);
  SetText(HKEY_CURRENT_USER, k, L"Blank", L"");
  SetText(HKEY_CURRENT_USER, k, L"Cjk", L"\u4E00\u4E8C");  // the first byte of its data is 0
  // For a number, 0 counts as absent, like an empty text: the entry below turns Zero into 7 but
  // leaves Five at 5.
  SetDword(HKEY_CURRENT_USER, k, L"Zero", 0);
  SetDword(HKEY_CURRENT_USER, k, L"Five", 5);
  Package p;
  // Adds the only-if-absent flag to every entry, so the callers name just the extra flags.
  auto entry = [&](const std::u16string& key, const std::u16string& name, uint16_t flags,
                   const std::u16string& data) {
    p.registry.push_back({F::RootCurrentUser, uint16_t(F::RegistryOnlyIfAbsent | flags), key, name, data});
  };
  entry(U(k), u"Long", 0, u"new");
  entry(U(k), u"Blank", 0, u"new");
  entry(U(k), u"Missing", 0, u"new");
  entry(U(k), u"Cjk", 0, u"new");
  entry(U(k), u"Zero", F::RegistryDword, u"7");
  entry(U(k), u"Five", F::RegistryDword, u"7");
  // Here even the key is missing, so the check has to take a key that cannot be opened as an
  // absent value.
  entry(Key(L"NoKeyYet"), u"Fresh", 0, u"new");
  Load(p);
  ApplyRegistryEntries();

  EXPECT_EQ(TextOf(ReadValue(HKEY_CURRENT_USER, k, L"Long")), longText) << "a long value counts as present";
  EXPECT_EQ(TextOf(ReadValue(HKEY_CURRENT_USER, k, L"Blank")), L"new") << "an empty text does not";
  EXPECT_EQ(TextOf(ReadValue(HKEY_CURRENT_USER, k, L"Missing")), L"new");
  EXPECT_EQ(TextOf(ReadValue(HKEY_CURRENT_USER, k, L"Cjk")), L"\u4E00\u4E8C");
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, k, L"Zero").data, (Bytes{7, 0, 0, 0}));
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, k, L"Five").data, (Bytes{5, 0, 0, 0}));
  EXPECT_EQ(TextOf(ReadValue(HKEY_CURRENT_USER, W(Key(L"NoKeyYet")), L"Fresh")), L"new");
}

TEST_F(Entries, RegistryDeletions) {
  std::wstring values = key_ + L"\\Values", tree = key_ + L"\\Tree";
  SetText(HKEY_CURRENT_USER, values, L"Old", L"goes");
  SetText(HKEY_CURRENT_USER, values, L"Keep", L"stays");
  SetText(HKEY_CURRENT_USER, tree + L"\\A\\B\\C", L"deep", L"x");
  SetText(HKEY_CURRENT_USER, tree + L"\\A\\Sibling", L"", L"x");
  SetText(HKEY_CURRENT_USER, tree + L"\\D", L"v", L"x");
  SetText(HKEY_CURRENT_USER, tree, L"top", L"x");
  // Its name begins with "Tree", so it would vanish if the deletion went by a prefix instead of
  // the whole key name.
  SetText(HKEY_CURRENT_USER, key_ + L"\\TreeNeighbour", L"v", L"stays");
  Package p;
  // With a name, the entry deletes that one value; with an empty name, it deletes the key and
  // everything below it. The entries for missing keys have to pass without effect.
  p.registry = {
      {F::RootCurrentUser, F::RegistryDelete, U(values), u"Old", u""},
      {F::RootCurrentUser, F::RegistryDelete, U(tree), u"", u""},
      {F::RootCurrentUser, F::RegistryDelete, Key(L"Missing"), u"Old", u""},
      {F::RootCurrentUser, F::RegistryDelete, Key(L"MissingToo"), u"", u""},
      // An empty key with an empty name would be the whole root: never.
      {F::RootCurrentUser, F::RegistryDelete, u"", u"", u""},
  };
  Load(p);
  ApplyRegistryEntries();

  EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, values, L"Old").exists);
  EXPECT_EQ(TextOf(ReadValue(HKEY_CURRENT_USER, values, L"Keep")), L"stays");
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, tree));
  EXPECT_EQ(TextOf(ReadValue(HKEY_CURRENT_USER, key_ + L"\\TreeNeighbour", L"v")), L"stays");
  // Shows that the last entry, with neither key nor name, did not touch the root.
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, L"Software"));
}

TEST_F(Entries, DeleteRegistryTreeDirectly) {
  std::wstring deep = key_ + L"\\Deep";
  // Forty nested levels make the walk go deep, while the five siblings below test its breadth:
  // deleting a subkey moves the following ones up, so a walk that counts on regardless would skip
  // some.
  for (int i = 0; i < 40; ++i) deep += L"\\Level" + std::to_wstring(i);
  SetText(HKEY_CURRENT_USER, deep, L"v", L"x");
  for (int i = 0; i < 5; ++i)
    SetText(HKEY_CURRENT_USER, key_ + L"\\Deep\\Wide" + std::to_wstring(i), L"v", L"x");
  EXPECT_EQ(DeleteRegistryTree(HKEY_CURRENT_USER, (key_ + L"\\Deep").c_str()), ERROR_SUCCESS);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, key_ + L"\\Deep"));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, key_));

  // An empty or null subkey would mean the root itself, so the function has to refuse it with an
  // error instead of starting to delete.
  EXPECT_EQ(DeleteRegistryTree(HKEY_CURRENT_USER, L""), LONG(ERROR_BADKEY));
  EXPECT_EQ(DeleteRegistryTree(HKEY_CURRENT_USER, nullptr), LONG(ERROR_BADKEY));
  EXPECT_EQ(DeleteRegistryTree(HKEY_CURRENT_USER, (key_ + L"\\Missing").c_str()), LONG(ERROR_FILE_NOT_FOUND));

  // A subkey that cannot go: its error comes back, the walk ends instead of
  // trying the same first subkey for ever, and the key stays.
  SetText(HKEY_CURRENT_USER, key_ + L"\\Held\\Stuck\\Inner", L"v", L"x");
  // From here on the walk gets an error at "Stuck". Its child Inner is removed before that, since
  // children go first, which is why Inner is gone at the end while Stuck and its parent remain.
  sysApi.RegDeleteKeyW = DeleteKeyStuck;
  EXPECT_EQ(DeleteRegistryTree(HKEY_CURRENT_USER, (key_ + L"\\Held").c_str()), LONG(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, key_ + L"\\Held\\Stuck"));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, key_ + L"\\Held\\Stuck\\Inner"));
}

TEST_F(Entries, MachineRootFallsBackToTheCurrentUser) {
  // The test writes to the local machine as well, where the key needs a cleanup of its own.
  MachineKeyCleanup cleanup(key_);
  std::u16string k = Key(L"Machine");
  Package p;
  p.registry = {{F::RootMachineIfWritable, 0, k, u"Where", u"written"},
                {F::RootLocalMachine, 0, k, u"Plain", u"machine only"}};
  Load(p);
  ApplyRegistryEntries();
  EXPECT_EQ(TextOf(ReadValue(HKEY_LOCAL_MACHINE, W(k), L"Where")), L"written");
  EXPECT_EQ(TextOf(ReadValue(HKEY_LOCAL_MACHINE, W(k), L"Plain")), L"machine only");
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, W(k)));
  // Finding out whether the machine root can be written must not leave its probe key behind.
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Quillfern\\TestWrite"));

  // Removes what the first pass wrote, so that the checks after the second pass cannot be met by
  // old values.
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, W(k).c_str());
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, W(k).c_str());
  sysApi.RegCreateKeyExW = CreateKeyDeniedOnMachine;
  // Applies the same loaded list again, now with the machine root refused. Only the entry with
  // RootMachineIfWritable may move to the current user.
  ApplyRegistryEntries();
  EXPECT_EQ(TextOf(ReadValue(HKEY_CURRENT_USER, W(k), L"Where")), L"written");
  EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, W(k), L"Plain").exists) << "index 2 has no fallback";
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, W(k)));
}

TEST_F(Entries, MachineWriteAccessLeavesNoKey) {
  const wchar_t* parent = L"Software\\Quillfern";
  // The parent may be there before the test, from an installed program or another run. It is then
  // neither expected to vanish nor deleted here.
  bool parentBefore = KeyExists(HKEY_LOCAL_MACHINE, parent);
  EXPECT_TRUE(TestMachineWriteAccess());
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Quillfern\\TestWrite"));
  if (!parentBefore) {
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, parent)) << "a parent made by the test goes too";
    // A parent that was there before stays.
    SetText(HKEY_LOCAL_MACHINE, parent, L"entries-test", L"x");
    EXPECT_TRUE(TestMachineWriteAccess());
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, parent));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Quillfern\\TestWrite"));
    // The parent was made by the SetText above, so it is removed again to leave the machine as it
    // was.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, parent);
  }
  sysApi.RegCreateKeyExW = CreateKeyDeniedOnMachine;
  EXPECT_FALSE(TestMachineWriteAccess());
}

// ---- INI entries -------------------------------------------------------------------------------

TEST_F(Entries, IniEntriesIntoFilesOfThePackageAndPaths) {
  std::wstring custom = folder_ / L"custom";
  CreateDirectoryW(custom.c_str(), nullptr);
  std::wstring plain = folder_ / L"plain.ini";
  // Both values exist before the package is applied. The long one must count as present even if a
  // short buffer cannot hold it; the blank one counts as absent and gets replaced.
  WritePrivateProfileStringW(L"S", L"Existing", L"a value longer than twenty characters", plain.c_str());
  WritePrivateProfileStringW(L"S", L"Blank", L"", plain.c_str());
  // With three null arguments this call flushes the profile cache, so that the entries above are
  // in the file before the code under test reads it.
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, plain.c_str());
  std::wstring tooLong = folder_ / (std::wstring(300, L'x') + L".ini");

  Package p;
  FileRecordModel settings = pkgtest::Record(u"conf\\settings.ini");
  // The record goes to a folder of its own, away from the install folder. An entry that names this
  // file must follow it there.
  settings.destinationKind = F::DestinationKind::Custom;
  settings.destinationFolder = U(custom);
  p.records.push_back(settings);
  // The first name differs from the record's name in case alone and must still match. The file is
  // then expected as custom\settings.ini, without the record's "conf" part. The other names are
  // full paths that belong to no record.
  p.ini = {
      {0, 0, u"CONF\\Settings.INI", u"Paths", u"Home", u"#InstallDir#"},
      {0, 0, U(plain), u"S", u"K", u"v"},
      {F::IniOnlyIfAbsent, 0, U(plain), u"S", u"Existing", u"new"},
      {F::IniOnlyIfAbsent, 0, U(plain), u"S", u"Blank", u"new"},
      {F::IniOnlyIfAbsent, 0, U(plain), u"S", u"Absent", u"new"},
      {0, 0, U(tooLong), u"S", u"K", u"v"},
  };
  Load(p);
  ApplyIniEntries();

  EXPECT_EQ(IniText(custom + L"\\settings.ini", L"Paths", L"Home"), app_)
      << "the entry goes to the record's installed location";
  EXPECT_EQ(IniText(plain, L"S", L"K"), L"v");
  EXPECT_EQ(IniText(plain, L"S", L"Existing"), L"a value longer than twenty characters");
  EXPECT_EQ(IniText(plain, L"S", L"Blank"), L"new");
  EXPECT_EQ(IniText(plain, L"S", L"Absent"), L"new");
  // A path too long for 260 characters is not cut into the name of another file.
  WIN32_FIND_DATAW found;
  // The long name consists of x characters, so any file found by this pattern would come from a
  // shortened path.
  HANDLE find = FindFirstFileW((folder_ / L"x*").c_str(), &found);
  EXPECT_EQ(find, INVALID_HANDLE_VALUE) << "written to a cut path";
  if (find != INVALID_HANDLE_VALUE) FindClose(find);
}

// Names that are no file of the package and still relative once expanded go
// below the install folder, never below the current folder; a bare INI file
// name keeps its meaning for the profile calls (the Windows folder). So does
// a relative destination folder of kind 8.
TEST_F(Entries, RelativeNamesAreTakenBelowTheInstallFolder) {
  // The data folder exists below both the current and the install folder. A write to the wrong
  // place would thus succeed and be seen, instead of failing unnoticed.
  const std::wstring current = folder_ / L"current";
  for (const std::wstring& f : {current, current + L"\\data", app_ + L"\\data"})
    ASSERT_TRUE(CreateDirectoryW(f.c_str(), nullptr));
  auto exists = [](const std::wstring& f) { return GetFileAttributesW(f.c_str()) != INVALID_FILE_ATTRIBUTES; };
  ASSERT_TRUE(SetCurrentDirectoryW(current.c_str()));
  wchar_t windows[MAX_PATH];
  ASSERT_TRUE(GetWindowsDirectoryW(windows, MAX_PATH));
  // Takes the last component of the test folder's path into the name, because the file ends up in
  // the Windows folder, where a fixed name could meet one left by another run.
  const std::wstring bare = L"qf-bare-" + folder_.path().substr(folder_.path().rfind(L'\\') + 1) + L".ini";
  const std::wstring bareInWindows = std::wstring(windows) + L"\\" + bare;

  Package p;
  FileRecordModel custom = pkgtest::Record(u"kind8.dat");
  custom.destinationKind = F::DestinationKind::Custom;
  custom.destinationFolder = U(folder_ / L"abs");
  FileRecordModel relative = pkgtest::Record(u"relative.dat");
  relative.destinationKind = F::DestinationKind::Custom;
  relative.destinationFolder = u"sub";
  p.records = {custom, relative};
  p.ini = {{0, 0, u"data\\rel.ini", u"S", u"K", u"below"}, {0, 0, U(bare), u"S", u"K", u"windows"}};
  TextFileEditModel edit;
  edit.flags = F::TextEditAppend;
  edit.file = u"notes.txt";
  edit.text = u"note";
  TextFileEditModel nested = edit;
  nested.file = u"data\\more.txt";
  p.edits = {edit, nested};
  Load(p);
  ApplyIniEntries();
  ApplyTextFileEdits();
  // Windows does not delete a folder that is the current folder of a process, so the test steps
  // out of it before the fixture cleans up.
  SetCurrentDirectoryW(folder_.path().c_str());

  EXPECT_EQ(IniText(app_ + L"\\data\\rel.ini", L"S", L"K"), L"below");
  EXPECT_FALSE(exists(current + L"\\data\\rel.ini"));
  EXPECT_EQ(IniText(bareInWindows, L"S", L"K"), L"windows");
  // The file lies outside the test folder and is not removed with it.
  DeleteFileW(bareInWindows.c_str());
  EXPECT_EQ(Str(qftest::ReadWholeFile(app_ + L"\\notes.txt")), "note");
  EXPECT_EQ(Str(qftest::ReadWholeFile(app_ + L"\\data\\more.txt")), "note");
  EXPECT_FALSE(exists(current + L"\\notes.txt"));
  EXPECT_FALSE(exists(current + L"\\data\\more.txt"));

  // The result arrives in workBuffers.WorkPath, which the next call overwrites, so it is compared
  // right after each call. The first destination is absolute and stays as it is; the second is
  // "sub" and is taken below the install folder.
  ResolveTargetPath(CurrentFileTable().At(0), nullptr);
  EXPECT_EQ(std::wstring(workBuffers.WorkPath), folder_ / L"abs\\kind8.dat");
  ResolveTargetPath(CurrentFileTable().At(1), nullptr);
  EXPECT_EQ(std::wstring(workBuffers.WorkPath), app_ + L"\\sub\\relative.dat");
}

TEST_F(Entries, IniEntryInACodePage) {
  std::wstring file = folder_ / L"cyrillic.ini";
  const std::wstring section = L"\u0420\u0430\u0437\u0434\u0435\u043B", key = L"\u041A\u043B\u044E\u0447",
                     value = L"\u0417\u043D\u0430\u0447\u0435\u043D\u0438\u0435";
  Package p;
  // The third key has a full-width A, which the code page has only as the
  // look-alike "A": that entry is not written under another key.
  p.ini = {{0, 1251, U(file), U(section), U(key), U(value)},
           {F::IniOnlyIfAbsent, 1251, U(file), U(section), U(key), u"second"},
           {0, 1251, U(file), U(section), u"\uFF21uto", u"third"}};
  Load(p);
  ApplyIniEntries();
  // Reads the raw bytes, since the profile functions would convert the text with the system's code
  // page and could hide a wrong encoding.
  std::string bytes = Str(qftest::ReadWholeFile(file));
  EXPECT_EQ(bytes.find("third"), std::string::npos) << bytes;
  // The section must stand in the file in code page bytes, and the pair below must still hold the
  // first value: had the only-if-absent entry missed the existing key, "second" would have
  // replaced it.
  EXPECT_NE(bytes.find("[" + InCodePage(section, 1251) + "]"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find(InCodePage(key, 1251) + "=" + InCodePage(value, 1251)), std::string::npos)
      << "section, key and value in code page 1251; the second entry found the key: " << bytes;
}

// ---- Text-file edits ----------------------------------------------------------------------------

TEST_F(Entries, TextFileEdits) {
  using namespace std::string_literals;
  struct Case {
    const wchar_t* file;
    bool exists;         // the file is there before the edit
    std::string before;  // its content
    TextFileEditModel edit;
    bool created;  // a missing file is there afterwards
    std::string after;
  };
  // An append, with further flags on request.
  auto append = [](uint16_t flags, std::u16string text = u"TEXT") {
    TextFileEditModel m;
    m.flags = uint16_t(F::TextEditAppend | flags);
    m.text = std::move(text);
    return m;
  };
  // Writes at a byte position counted from the start of the file, overwriting what is there.
  auto at = [](uint64_t position, std::u16string text) {
    TextFileEditModel m;
    m.position = position;
    m.text = std::move(text);
    return m;
  };
  // Writes directly behind the first match of the pattern; the position keeps the model's default.
  auto after = [](const std::string& pattern, std::u16string text) {
    TextFileEditModel m;
    m.pattern = BytesOf(pattern);
    m.text = std::move(text);
    return m;
  };
  const uint16_t LB = F::TextEditLineBreak, U16 = F::TextEditUtf16;
  // The s suffix keeps the zero byte; a plain literal would end at the x. The string is a byte
  // order mark and one UTF-16 unit, 4 bytes in all.
  const std::string bomAndX = "\xFF\xFEx\0"s;
  // Line breaks: CR LF and LF CR at the end count as a break, a lone LF does not and gets a full
  // CR LF behind it. Content of fewer than two bytes gets no break, nor does a UTF-16 file that
  // holds just its mark. Writes overwrite: position 3 turns "0123456789" into "012XY56789", and
  // position 12 leaves two zero bytes as a gap. In "ab<<cdef<<g" the first match ends at 4, so
  // "cd" is replaced.
  std::vector<Case> cases = {
      {L"break-missing.txt", true, "abc", append(LB), true, "abc\r\nTEXT"},
      {L"break-crlf.txt", true, "abc\r\n", append(LB), true, "abc\r\nTEXT"},
      {L"break-lfcr.txt", true, "abc\n\r", append(LB), true, "abc\n\rTEXT"},
      {L"break-lf.txt", true, "abc\n", append(LB), true, "abc\n\r\nTEXT"},
      {L"one-byte.txt", true, "a", append(LB), true, "aTEXT"},
      {L"empty.txt", true, "", append(LB), true, "TEXT"},
      {L"created.txt", false, "", append(LB), true, "TEXT"},
      {L"no-break.txt", true, "abc", append(0), true, "abcTEXT"},
      // A UTF-16 file gets a UTF-16 line break.
      {L"utf16.txt", true, bomAndX, append(LB | U16), true, bomAndX + "\r\0\n\0"s + Utf16Bytes(L"TEXT")},
      {L"utf16-short.txt", true, "\xFF\xFE", append(LB | U16), true, "\xFF\xFE" + Utf16Bytes(L"TEXT")},
      {L"position.txt", true, "0123456789", at(3, u"XY"), true, "012XY56789"},
      {L"past-end.txt", true, "0123456789", at(12, u"XY"), true, "0123456789\0\0XY"s},
      {L"pattern.txt", true, "ab<<cdef<<g", after("<<", u"ZZ"), true, "ab<<ZZef<<g"},
      {L"no-match.txt", true, "abcdef", after("zz", u"ZZ"), true, "abcdef"},
      {L"neither.txt", true, "abcdef", at(F::kTextEditNoPosition, u"ZZ"), true, "abcdef"},
      {L"not-created.txt", false, "", at(0, u"ZZ"), false, ""},
      {L"empty-text.txt", false, "", append(0, u""), false, ""},
      {L"ansi.txt", true, "", append(0, u"\u00C4\u00DF"), true, InCodePage(L"\u00C4\u00DF", CP_ACP)},
  };

  Package p;
  for (Case& c : cases) {
    std::wstring path = folder_ / c.file;
    if (c.exists) {
      ASSERT_TRUE(qftest::WriteTestFile(path, c.before));
    }
    // The full path is known only now, so it is filled in before the edit is copied into the
    // package.
    c.edit.file = U(path);
    p.edits.push_back(c.edit);
  }
  Load(p);
  ApplyTextFileEdits();

  for (const Case& c : cases) {
    std::wstring path = folder_ / c.file;
    bool exists = GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    // A missing file may appear only where the case says so: an append creates it, but neither a
    // write at a position nor an append of empty text does.
    EXPECT_EQ(exists, c.exists || c.created) << std::wstring(c.file);
    if (exists) {
      EXPECT_EQ(Str(qftest::ReadWholeFile(path)), c.after) << std::wstring(c.file);
    }
  }
}

TEST_F(Entries, PatternFoundOnlyInALaterWindowOfALargeFile) {
  std::string content(300000, '.');
  // Breaks the dots into lines of 60 characters, so the content looks like a text file.
  for (size_t i = 0; i < content.size(); i += 61) content[i] = '\n';
  const std::string mark = "@@MARK@@";
  // A near miss early on, the real mark far behind the first windows.
  content.replace(1000, 7, mark.substr(0, 7));
  // Lies 250000 bytes in, so a search that stops after its first window, or settles for the seven
  // matching characters at 1000, gives a different file.
  content.replace(250000, mark.size(), mark);
  std::wstring path = folder_ / L"large.txt";
  ASSERT_TRUE(qftest::WriteTestFile(path, content));

  Package p;
  TextFileEditModel m;
  m.file = U(path);
  m.pattern = BytesOf(mark);
  m.text = u"HERE";
  p.edits = {m};
  // And an append to a file of the package by its relative name.
  p.records.push_back(pkgtest::Record(u"notes.txt"));
  TextFileEditModel notes;
  notes.file = u"NOTES.TXT";
  notes.flags = F::TextEditAppend | F::TextEditLineBreak;
  notes.text = u"#InstallDir#";
  p.edits.push_back(notes);
  Load(p);
  // The record's installed file has to exist before the edit, so that the append meets a line
  // without a break at its end.
  ASSERT_TRUE(qftest::WriteTestFile(app_ + L"\\notes.txt", "first line"));
  ApplyTextFileEdits();

  std::string expected = content;
  // The text goes to offset 250008, right behind the mark, and replaces four characters, so the
  // file keeps its length of 300000.
  expected.replace(250000 + mark.size(), 4, "HERE");
  EXPECT_EQ(Str(qftest::ReadWholeFile(path)), expected);
  EXPECT_EQ(Str(qftest::ReadWholeFile(app_ + L"\\notes.txt")), "first line\r\n" + InCodePage(app_, CP_ACP));
}

// ---- The remembered install folder ---------------------------------------------------------------

TEST_F(Entries, InstallFolderRememberedInRegistryAndIni) {
  Package p;
  p.language.languageFlags = F::LanguageFlags::StoreFolderInRegistry | F::LanguageFlags::StoreFolderInIni;
  p.language.folderRegistryRoot = F::RootCurrentUser;
  p.language.folderRegistryKey = Key(L"Remember");
  p.language.folderRegistryValue = u"Folder";
  // The file name itself holds a variable, so it has to be expanded before the folder is written
  // to it.
  p.language.folderIniFile = u"#InstallDir#\\remember.ini";
  p.language.folderIniSection = u"Setup";
  p.language.folderIniKey = u"Folder";
  Load(p);
  StoreInstallFolder();
  EXPECT_EQ(TextOf(ReadValue(HKEY_CURRENT_USER, key_ + L"\\Remember", L"Folder")), app_)
      << "without its trailing backslash";
  EXPECT_EQ(IniText(app_ + L"\\remember.ini", L"Setup", L"Folder"), app_);

  // A drive root keeps its backslash. The INI file then lies in the root of
  // the prefix's drive, where it must not stay for later runs.
  SetInstallDir(L"C:\\");
  StoreInstallFolder();
  // Without its backslash "C:" would mean the current folder of that drive, not its root.
  EXPECT_EQ(TextOf(ReadValue(HKEY_CURRENT_USER, key_ + L"\\Remember", L"Folder")), L"C:\\");
  EXPECT_EQ(IniText(L"C:\\remember.ini", L"Setup", L"Folder"), L"C:\\");
  DeleteFileW(L"C:\\remember.ini");
}

TEST_F(Entries, InstallFolderForTheMachineOrTheUser) {
  MachineKeyCleanup cleanup(key_);
  Package p;
  p.language.languageFlags = F::LanguageFlags::StoreFolderInRegistry;
  p.language.folderRegistryRoot = F::RootMachineIfWritable;
  p.language.folderRegistryKey = Key(L"Remember");
  // One name field holds two value names, split at the backslash: the first is used below the
  // local machine, the second below the current user.
  p.language.folderRegistryValue = u"MachineFolder\\UserFolder";
  Load(p);
  StoreInstallFolder();
  std::wstring k = key_ + L"\\Remember";
  EXPECT_EQ(TextOf(ReadValue(HKEY_LOCAL_MACHINE, k, L"MachineFolder")), app_);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, k));

  // Removes the machine's value, so that the lookup at the end can succeed only through the one
  // stored for the user.
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, key_.c_str());
  sysApi.RegCreateKeyExW = CreateKeyDeniedOnMachine;
  StoreInstallFolder();
  EXPECT_EQ(TextOf(ReadValue(HKEY_CURRENT_USER, k, L"UserFolder")), app_);

  // The loader's default folder finds it there again.
  SetInstallDir(L"C:\\elsewhere");
  // Starts from another folder, so the match below proves that the remembered value was read back,
  // through the same two-part name that stored it.
  ComputeDefaultInstallDir(CurrentLanguageBlock());
  EXPECT_EQ(lstrcmpiW(workBuffers.InstallDir, app_.c_str()), 0) << std::wstring(workBuffers.InstallDir);
}

TEST_F(Entries, NothingInSinglePageMode) {
  Package p;
  p.language.languageFlags = F::LanguageFlags::StoreFolderInRegistry;
  p.language.folderRegistryRoot = F::RootCurrentUser;
  p.language.folderRegistryKey = Key(L"Remember");
  p.registry = {{F::RootCurrentUser, 0, Key(L"Single"), u"V", u"x"}};
  p.ini = {{0, 0, U(folder_ / L"single.ini"), u"S", u"K", u"v"}};
  TextFileEditModel edit;
  edit.flags = F::TextEditAppend;
  edit.file = U(folder_ / L"single.txt");
  edit.text = u"x";
  p.edits = {edit};
  Load(p);
  // Set after loading, so the package holds all four kinds of work and each of the four functions
  // has to hold back by itself.
  runControl.singlePageMode = true;
  StoreInstallFolder();
  ApplyIniEntries();
  ApplyRegistryEntries();
  ApplyTextFileEdits();
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, key_ + L"\\Remember"));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, key_ + L"\\Single"));
  EXPECT_EQ(GetFileAttributesW((folder_ / L"single.ini").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW((folder_ / L"single.txt").c_str()), INVALID_FILE_ATTRIBUTES);
}

// ---- The extension library's view, and the stored lists ------------------------------------------

struct HookCall {
  // Which hook was called. It also decides which of the fields below are filled; the others keep
  // their defaults.
  int ordinal = 0;
  std::wstring file, section, key, name, value;
  uintptr_t root = 0;
  DWORD type = 0;
  Bytes data;
  uint64_t position = 0;
  bool writtenAlready = false;  // the write the hook announces had happened before it
};
// Global because the observer is a plain function pointer without a context argument. The test
// clears it before the first write.
std::vector<HookCall> hookCalls;

// The argument is the block's address as a 32-bit number, which fits because test and library
// share one 32-bit process. All contents are copied at once, since the block is the caller's, and
// the target is read at this moment to see whether the write has already happened.
void ObserveHook(int ordinal, uint32_t argument) {
  HookCall c;
  c.ordinal = ordinal;
  if (ordinal == ExtensionIniWrite) {
    auto* b = reinterpret_cast<const ExtensionIniBlock*>(uintptr_t(argument));
    c.file = b->file;
    c.section = b->section;
    c.key = b->key;
    c.value = b->value;
    c.writtenAlready = IniText(c.file, c.section, c.key) != L"<none>";
  } else if (ordinal == ExtensionRegistryWrite) {
    auto* b = reinterpret_cast<const ExtensionRegistryBlock*>(uintptr_t(argument));
    c.root = b->root;
    c.key = b->key;
    c.name = b->name;
    c.type = b->type;
    c.data.assign(static_cast<const uint8_t*>(b->data), static_cast<const uint8_t*>(b->data) + b->size);
    c.writtenAlready = ReadValue(reinterpret_cast<HKEY>(uintptr_t(b->root)), c.key, c.name).exists;
  } else if (ordinal == ExtensionTextWrite) {
    auto* b = reinterpret_cast<const ExtensionTextBlock*>(uintptr_t(argument));
    c.file = b->file;
    c.position = b->position;
    c.data.assign(static_cast<const uint8_t*>(b->data), static_cast<const uint8_t*>(b->data) + b->length);
    // The file starts as "abc", so finding "TEXT" means that the edit came before the hook.
    c.writtenAlready = Str(qftest::ReadWholeFile(c.file)).find("TEXT") != std::string::npos;
  }
  hookCalls.push_back(c);
}

TEST_F(Entries, ExtensionSeesEachWriteBeforeItHappens) {
  std::wstring ini = folder_ / L"hook.ini", text = folder_ / L"hook.txt";
  ASSERT_TRUE(qftest::WriteTestFile(text, "abc"));
  SetText(HKEY_CURRENT_USER, key_ + L"\\Hook", L"Kept", L"present");
  Package p;
  p.ini = {{0, 0, U(ini), u"S", u"K", u"#InstallDir#"}};
  // The first entry is skipped because Kept exists, and the second deletes it. Neither may reach
  // the hook, so Bin is the one registry call expected.
  p.registry = {{F::RootCurrentUser, F::RegistryOnlyIfAbsent, Key(L"Hook"), u"Kept", u"skipped"},
                {F::RootCurrentUser, F::RegistryDelete, Key(L"Hook"), u"Kept", u""},
                {F::RootCurrentUser, 0, Key(L"Hook"), u"Bin", u":hex:0a,0b"}};
  TextFileEditModel edit;
  edit.flags = F::TextEditAppend | F::TextEditLineBreak;
  edit.file = U(text);
  edit.text = u"TEXT";
  p.edits = {edit};
  Load(p);

  // The library ignores calls whose data lacks this magic number or an observer, so a mistake here
  // shows up as missing calls.
  entriestest::EntriesExtensionData data{entriestest::kEntriesExtensionMagic, &ObserveHook};
  std::vector<uint8_t> image = qftest::ReadWholeFile(qftest::WinePath(QF_ENTRIES_EXT));
  ASSERT_FALSE(image.empty());
  ASSERT_TRUE(LoadExtensionLibraryFrom(image.data(), image.size(), reinterpret_cast<const uint8_t*>(&data),
                                       sizeof(data), 1));
  hookCalls.clear();
  ApplyIniEntries();
  ApplyRegistryEntries();
  ApplyTextFileEdits();

  // Must be an assertion: the next line indexes three elements.
  ASSERT_EQ(hookCalls.size(), 3u) << "one call per write; none for a skipped entry or a deletion";
  const HookCall &i = hookCalls[0], &r = hookCalls[1], &t = hookCalls[2];
  EXPECT_EQ(i.ordinal, 6);
  EXPECT_EQ(i.file, ini);
  EXPECT_EQ(i.section, L"S");
  EXPECT_EQ(i.key, L"K");
  EXPECT_EQ(i.value, app_) << "the expanded value";
  EXPECT_FALSE(i.writtenAlready);
  EXPECT_EQ(r.ordinal, 7);
  EXPECT_EQ(r.root, reinterpret_cast<uintptr_t>(HKEY_CURRENT_USER));
  EXPECT_EQ(r.key, key_ + L"\\Hook");
  EXPECT_EQ(r.name, L"Bin");
  EXPECT_EQ(r.type, DWORD(REG_BINARY));
  EXPECT_EQ(r.data, (Bytes{0x0A, 0x0B}));
  EXPECT_FALSE(r.writtenAlready);
  EXPECT_EQ(t.ordinal, 8);
  EXPECT_EQ(t.file, text);
  // Three bytes of "abc" plus two of CR LF. The break is not part of the data that the hook sees.
  EXPECT_EQ(t.position, 5u) << "after the line break that the append added";
  EXPECT_EQ(Str(t.data), "TEXT");
  EXPECT_FALSE(t.writtenAlready);
  EXPECT_EQ(Str(qftest::ReadWholeFile(text)), "abc\r\nTEXT");
}

TEST_F(Entries, ListsStayAsStoredAcrossPasses) {
  std::wstring ini = folder_ / L"again.ini";
  Package p;
  p.ini = {{0, 0, U(ini), u"S", u"K", u"v"}};
  p.registry = {{F::RootCurrentUser, 0, Key(L"Again"), u"V", u"x"}};
  TextFileEditModel edit;
  edit.flags = F::TextEditAppend;
  edit.file = U(folder_ / L"again.txt");
  edit.text = u"x";
  p.edits = {edit};
  Load(p);
  LanguageSlot& slot = setupPackage.languages[0];
  // Copies the bytes of the three lists as they lie in memory, so that later changes to them show
  // up in a comparison.
  auto stored = [&] {
    std::vector<Bytes> bodies;
    for (const PackageBody* b : {&slot.iniEntries, &slot.registryEntries, &slot.textFileEdits})
      bodies.emplace_back(b->data, b->data + b->size);
    return bodies;
  };
  std::vector<Bytes> before = stored();
  EXPECT_EQ(before[0], F::EncodeIniEntries(p.ini)) << "the loader keeps the list scrambled";
  // Passes may decode an entry to read it, but the stored bytes must be the same afterwards. If a
  // pass left its list decoded, the next one would read wrong entries.
  for (int pass = 0; pass < 2; ++pass) {
    ApplyIniEntries();
    ApplyRegistryEntries();
    ApplyTextFileEdits();
    EXPECT_EQ(stored(), before) << "pass " << pass;
  }
  EXPECT_EQ(IniText(ini, L"S", L"K"), L"v");
  EXPECT_EQ(TextOf(ReadValue(HKEY_CURRENT_USER, W(Key(L"Again")), L"V")), L"x");
  // The append repeats with each pass, so two letters prove that the second pass read the entry
  // correctly too.
  EXPECT_EQ(Str(qftest::ReadWholeFile(folder_ / L"again.txt")), "xx") << "both passes read the same entries";
}

}  // namespace
