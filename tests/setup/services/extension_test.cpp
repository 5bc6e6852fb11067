// The extension library in this process: where its file goes, the calls by
// ordinal with the context block, the rule of ordinal 10, the answers without
// a library, and the release. Three builds of the test library differ only in
// the ordinals they export: all ten, one to nine (no ordinal 10), and only
// 1, 2 and 7.
#include "services/extension.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

#include "services/privatetemp.h"
#include "setup/services/extension_dll/test_extension.h"
#include "setup/app/setup_runner.h"
#include "setup/base/wine_fixtures.h"
#include "base/runcontrol.h"
#include "support/runtime_state.h"

namespace {

std::vector<qftest::CallRecord> ReadLog(const std::wstring& path) {
  std::vector<uint8_t> bytes = qftest::ReadWholeFile(path);
  std::vector<qftest::CallRecord> records(bytes.size() / sizeof(qftest::CallRecord));
  if (!records.empty())
    std::memcpy(records.data(), bytes.data(), records.size() * sizeof(qftest::CallRecord));
  return records;
}

std::wstring ParentOf(const std::wstring& path) {
  return path.substr(0, path.rfind(L'\\'));
}

std::wstring TempFolder() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  return temp;
}

HANDLE WINAPI DiskFullCreateFile(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
  SetLastError(ERROR_DISK_FULL);
  return INVALID_HANDLE_VALUE;
}

// Folders in the temporary folder named like the library's private folders.
int CountPrivateFolders() {
  WIN32_FIND_DATAW found;
  int n = 0;
  HANDLE h = FindFirstFileW((TempFolder() + L"qf*.tmp").c_str(), &found);
  if (h != INVALID_HANDLE_VALUE) {
    do n += (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
    while (FindNextFileW(h, &found));
    FindClose(h);
  }
  return n;
}

class Extension : public testing::Test {
 protected:
  void SetUp() override {
    // The library's private folders go into a temporary folder of this test
    // alone: other tests running at the same time make folders of the same
    // pattern in the shared one, which would upset the counts below.
    for (const wchar_t* name : {L"TMP", L"TEMP"}) {
      wchar_t value[MAX_PATH] = L"";
      GetEnvironmentVariableW(name, value, MAX_PATH);
      savedTemp_.push_back(value);
      SetEnvironmentVariableW(name, (temp_.path() + L"\\").c_str());
    }
    ResetRuntimeForTests();
    qftest::UseWorkBuffers();
    runControl.hInstance = GetModuleHandleW(nullptr);
    log_ = folder_ / L"calls.log";
    qftest::TestExtensionData d{};
    d.magic = qftest::kTestExtensionMagic;
    for (int32_t& a : d.answers) a = 1;
    data_.resize(sizeof(d));
    std::memcpy(data_.data(), &d, sizeof(d));
    const auto* p = reinterpret_cast<const uint8_t*>(log_.c_str());
    data_.insert(data_.end(), p, p + (log_.size() + 1) * sizeof(wchar_t));
  }
  void TearDown() override {
    ResetRuntimeForTests();
    SetEnvironmentVariableW(L"TMP", savedTemp_[0].empty() ? nullptr : savedTemp_[0].c_str());
    SetEnvironmentVariableW(L"TEMP", savedTemp_[1].empty() ? nullptr : savedTemp_[1].c_str());
  }

  qftest::TestExtensionData& Data() { return *reinterpret_cast<qftest::TestExtensionData*>(data_.data()); }

  bool Load(const char* libraryPath) {
    std::vector<uint8_t> image = qftest::ReadWholeFile(qftest::WinePath(libraryPath));
    if (image.empty()) return false;
    return LoadExtensionLibraryFrom(image.data(), image.size(), data_.data(), uint32_t(data_.size()), 3);
  }

  std::vector<qftest::CallRecord> Calls() { return ReadLog(log_); }
  void ClearLog() { DeleteFileW(log_.c_str()); }

  qftest::FreshFolder folder_{L"extension"};
  qftest::FreshFolder temp_{L"extension-temp"};
  std::vector<std::wstring> savedTemp_;
  std::wstring log_;
  std::vector<uint8_t> data_;
};

TEST_F(Extension, LivesInFreshPrivateFolderUntilRelease) {
  ASSERT_TRUE(Load(QF_EXT_FULL));
  ASSERT_TRUE(ExtensionLibraryLoaded());
  std::wstring file = ExtensionLibraryFile();
  std::wstring folder = ParentOf(file);
  std::wstring temp = TempFolder();
  EXPECT_EQ(_wcsicmp(ParentOf(folder).c_str(), ParentOf(temp).c_str()), 0)
      << "directly in the temporary folder";
  EXPECT_TRUE(qftest::IsFolder(folder));

  // Ordinal 1 ran, from exactly this file.
  std::vector<qftest::CallRecord> calls = Calls();
  ASSERT_GE(calls.size(), 1u);
  EXPECT_EQ(calls[0].ordinal, 1u);
  EXPECT_EQ(calls[0].argument, 0u);
  EXPECT_EQ(_wcsicmp(calls[0].modulePath, file.c_str()), 0);

  ReleaseExtensionLibrary();
  EXPECT_FALSE(ExtensionLibraryLoaded());
  EXPECT_EQ(ExtensionLibraryFile(), nullptr);
  EXPECT_EQ(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(qftest::IsFolder(folder)) << "the folder goes with the file";
  calls = Calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().ordinal, 10u);  // the answer style is asked after ordinal 2 as after any other
  EXPECT_EQ(calls[calls.size() - 2].ordinal, 2u);
}

TEST_F(Extension, NeverUsesANameThatExists) {
  // Plant a folder with a library file and a plain file under the names a
  // run of this process tries first, the way an attacker would prepare them.
  std::wstring temp = TempFolder();
  unsigned first = 1 + unsigned(GetCurrentProcessId()) % 998;
  std::wstring planted = temp + L"qf" + std::to_wstring(first) + L".tmp";
  std::wstring plantedFile = temp + L"qf" + std::to_wstring(first % 998 + 1) + L".tmp";
  ASSERT_TRUE(CreateDirectoryW(planted.c_str(), nullptr));
  ASSERT_TRUE(qftest::WriteTestFile(planted + L"\\tmp1.tmp", "planted"));
  ASSERT_TRUE(qftest::WriteTestFile(plantedFile, "planted"));

  bool loaded = Load(QF_EXT_FULL);
  std::wstring file = loaded ? ExtensionLibraryFile() : L"";
  ReleaseExtensionLibrary();
  std::vector<uint8_t> left = qftest::ReadWholeFile(planted + L"\\tmp1.tmp");
  qftest::RemoveTree(planted);
  DeleteFileW(plantedFile.c_str());

  ASSERT_TRUE(loaded);
  EXPECT_NE(_wcsnicmp(file.c_str(), planted.c_str(), planted.size()), 0) << file;
  EXPECT_NE(_wcsnicmp(file.c_str(), plantedFile.c_str(), plantedFile.size()), 0) << file;
  EXPECT_EQ(std::string(left.begin(), left.end()), "planted") << "the planted file is untouched";
}

TEST_F(Extension, FailedWriteLeavesNothingBehind) {
  // The library file cannot be created: no library, and no folder left over.
  int before = CountPrivateFolders();
  {
    qftest::SysApiGuard guard;
    sysApi.CreateFileW = &DiskFullCreateFile;
    EXPECT_FALSE(Load(QF_EXT_FULL));
  }
  EXPECT_FALSE(ExtensionLibraryLoaded());
  EXPECT_EQ(CountPrivateFolders(), before);
  EXPECT_EQ(CallExtension(ExtensionStartInstall, 0, 1), 0);
}

TEST_F(Extension, ContextBlockFollowsRunControl) {
  ASSERT_TRUE(Load(QF_EXT_FULL));
  runControl.mainWindow = reinterpret_cast<HWND>(0x1234);
  runControl.pageHostWindow = reinterpret_cast<HWND>(0x5678);
  runControl.currentLanguage = 2;
  runControl.singlePageMode = true;
  runControl.restartState = RestartNeeded;
  runControl.silentMode = true;
  runControl.resultCode = 17;
  ClearLog();
  CallExtension(ExtensionInstallEnd, 17, 1);
  std::vector<qftest::CallRecord> calls = Calls();
  ASSERT_EQ(calls.size(), 2u);
  const qftest::CallRecord& call = calls[0];
  EXPECT_EQ(call.ordinal, 4u);
  EXPECT_EQ(call.argument, 17u);
  const ExtensionContext& c = call.context;
  EXPECT_EQ(c.moduleInstance, GetModuleHandleW(nullptr));
  EXPECT_EQ(c.mainWindow, reinterpret_cast<HWND>(0x1234));
  EXPECT_EQ(c.pageHostWindow, reinterpret_cast<HWND>(0x5678));
  EXPECT_EQ(c.reserved, 0u);
  EXPECT_EQ(c.dataSize, data_.size());
  EXPECT_EQ(c.data, data_.data());
  EXPECT_EQ(c.languageCount, 3);
  EXPECT_EQ(c.currentLanguage, 2);
  EXPECT_EQ(c.installDir, workBuffers.InstallDir);
  EXPECT_EQ(c.errorFileName, workBuffers.currentFileName);
  EXPECT_EQ(c.singlePageMode, 1);
  EXPECT_EQ(c.restartState, RestartNeeded);
  EXPECT_EQ(c.silentMode, 1);
  EXPECT_EQ(c.resultCode, 17);
  // Ordinal 10 is asked right after, with argument 0.
  EXPECT_EQ(calls[1].ordinal, 10u);
  EXPECT_EQ(calls[1].argument, 0u);
}

// What CallExtension answers for a library answer, by the kind of library.
struct AnswerCase {
  const char* library;
  bool hasOrdinal10;
  int ordinal10;  // what ordinal 10 answers (unused without it)
  bool direct;    // the answers stand as given
};

TEST_F(Extension, AnswerRules) {
  const AnswerCase libraries[] = {
      {QF_EXT_FULL, true, 1, true},  // the newer convention
      {QF_EXT_FULL, true, 5, true},
      {QF_EXT_FULL, true, 0, false},  // ordinal 10 present but declining
      {QF_EXT_FULL, true, -1, false},
      {QF_EXT_OLD, false, 1, false},  // no ordinal 10 at all: its answer is never asked
  };
  const int ordinals[] = {ExtensionStartInstall, ExtensionInstallEnd,    ExtensionResolveTarget,
                          ExtensionIniWrite,     ExtensionRegistryWrite, ExtensionTextWrite,
                          ExtensionCheckFolder};
  const int answers[] = {0, 1, 7, -3};
  for (const AnswerCase& lib : libraries) {
    ReleaseExtensionLibrary();
    ASSERT_TRUE(Load(lib.library));
    Data().answers[10] = lib.ordinal10;
    for (int ordinal : ordinals) {
      for (int answer : answers) {
        Data().answers[ordinal] = answer;
        int expected;
        if (ordinal == ExtensionCheckFolder || lib.direct)
          expected = answer;
        else
          expected = answer != 0 ? 0 : -1;
        ClearLog();
        EXPECT_EQ(CallExtension(ordinal, 0x4242, 99), expected)
            << "ordinal " << ordinal << " answer " << answer << " ordinal 10 " << lib.ordinal10
            << (lib.hasOrdinal10 ? "" : " (absent)");
        std::vector<qftest::CallRecord> calls = Calls();
        bool asksStyle = ordinal != ExtensionCheckFolder && lib.hasOrdinal10;
        ASSERT_EQ(calls.size(), asksStyle ? 2u : 1u);
        EXPECT_EQ(calls[0].ordinal, uint32_t(ordinal));
        EXPECT_EQ(calls[0].argument, 0x4242u);
      }
    }
  }
}

TEST_F(Extension, DefaultsWithoutLibraryOrEntry) {
  struct Case {
    int ordinal, defaultAnswer, expected;
  };
  // Ordinals 3 and 5 let the engine do the work; the others answer the default.
  const Case cases[] = {
      {ExtensionStartInstall, 1, 0},
      {ExtensionResolveTarget, 0, 1},
      {ExtensionInstallEnd, 1, 1},
      {ExtensionIniWrite, 0, 0},
      {ExtensionCheckFolder, 0, 0},
      {0, 5, 5},
      {11, 5, 5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CallExtension(c.ordinal, 0, c.defaultAnswer), c.expected) << c.ordinal;

  // A library with only ordinals 1, 2 and 7 is the same for the others.
  ASSERT_TRUE(Load(QF_EXT_PARTIAL));
  ClearLog();
  for (const Case& c : cases)
    EXPECT_EQ(CallExtension(c.ordinal, 0, c.defaultAnswer), c.expected) << c.ordinal;
  EXPECT_TRUE(Calls().empty());
  Data().answers[7] = 1;
  EXPECT_EQ(CallExtension(ExtensionRegistryWrite, 0, 0), 0);  // its own answer, in the old convention
  EXPECT_EQ(Calls().size(), 1u);
}

TEST_F(Extension, SecondLoadKeepsTheFirstLibrary) {
  ASSERT_TRUE(Load(QF_EXT_FULL));
  std::wstring first = ExtensionLibraryFile();
  EXPECT_TRUE(Load(QF_EXT_OLD));
  EXPECT_EQ(first, ExtensionLibraryFile());
  EXPECT_EQ(Calls().size(), 2u);  // one ordinal 1 (and its ordinal 10)
}

TEST_F(Extension, NotALibrary) {
  int before = CountPrivateFolders();
  const char garbage[] = "MZ but nothing a loader could use";
  EXPECT_FALSE(LoadExtensionLibraryFrom(reinterpret_cast<const uint8_t*>(garbage), sizeof(garbage),
                                        data_.data(), uint32_t(data_.size()), 1));
  EXPECT_FALSE(ExtensionLibraryLoaded());
  EXPECT_EQ(CountPrivateFolders(), before) << "file and folder go when the library does not load";
  EXPECT_FALSE(LoadExtensionLibraryFrom(nullptr, 0, nullptr, 0, 1));
}

}  // namespace
