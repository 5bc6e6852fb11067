// Test base for the plan and version tests under Wine: a package built in the
// test and loaded by the real loader, work buffers owned by the test, a fresh
// folder for destinations, a recorder in place of the message box, and the
// plan's seams (free space, download list) put back after each test.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "services/extension.h"
#include "engine/plan.h"
#include "format/components_write.h"
#include "format/filetable_write.h"
#include "format/language_write.h"
#include "package/loader.h"
#include "package/messages.h"
#include "setup/package/package_fixture.h"
#include "setup/base/wine_fixtures.h"
#include "support/runtime_state.h"
#include "base/runcontrol.h"
#include "base/runvalues.h"
#include "base/sysapi.h"

namespace plantest {

using qf::format::Bytes;
using qf::format::ChunkId;
using qf::format::FileRecordModel;
namespace FileFlags = qf::format::FileFlags;
namespace ModeFlags = qf::format::ModeFlags;
namespace DestinationKind = qf::format::DestinationKind;

// Every record applies to the system the tests run on (Wine reports Windows 7).
constexpr uint32_t kThisSystem = OsWin7Up;

struct Box {
  std::wstring text;
  UINT style;
};
inline std::vector<Box> boxes;
inline int boxAnswer = IDNO;
inline int WINAPI RecordBox(HWND, LPCWSTR text, LPCWSTR, UINT style) {
  boxes.push_back(Box{text ? text : L"", style});
  return boxAnswer;
}

inline std::vector<const uint8_t*> downloads;
inline void RecordDownload(const qf::format::FileRecord& record) {
  downloads.push_back(record.p);
}

inline FileRecordModel File(const std::u16string& name, uint64_t size = 1, uint32_t kind = 0) {
  FileRecordModel r;
  r.relativeName = name;
  r.storedSize = 1;
  r.size = size;
  r.fileFlags = kThisSystem;
  r.destinationKind = kind;
  return r;
}

inline std::wstring Wide(const std::u16string& s) {
  return std::wstring(s.begin(), s.end());
}

// The strings of the destination list in WorkPath.
inline std::vector<std::wstring> ListInWorkPath() {
  std::vector<std::wstring> list;
  const wchar_t* p = workBuffers.WorkPath;
  while (*p) {
    list.emplace_back(p);
    p += list.back().size() + 1;
  }
  return list;
}

inline std::wstring MainPath() {
  return workBuffers.WorkPath;
}

class PlanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRuntimeForTests();
    runControl.osClass = kThisSystem;
    runControl.isNT = true;
    qftest::UseWorkBuffers();
    boxes.clear();
    boxAnswer = IDNO;
    downloads.clear();
    sysApi.MessageBoxW = RecordBox;
    SetDownloadListSinkForTests(RecordDownload);
  }
  void TearDown() override {
    ResetRuntimeForTests();
  }

  // A language whose general messages are "7/<n>", with the given overrides.
  static qf::format::LanguageBlockModel Language(uint8_t languageFlags = 0) {
    qf::format::LanguageBlockModel m = pkgtest::LanguageModel();
    m.languageFlags = languageFlags;
    auto& general = *m.messageGroups[7];
    for (size_t i = 1; i < general.size(); ++i) general[i] = u"7/" + Utf16Number(i);
    return m;
  }
  static void SetMessage(qf::format::LanguageBlockModel& m, size_t index, const std::u16string& text) {
    (*m.messageGroups[7])[index] = text;
  }
  static std::u16string Utf16Number(size_t n) {
    std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
  }

  // Builds a setup file with one language, its file table and, when given,
  // its component tree, and loads it; InstallDir becomes the test's folder.
  void Load(const std::vector<FileRecordModel>& records,
            const qf::format::LanguageBlockModel& language = Language(),
            const qf::format::ComponentTreeModel* tree = nullptr, uint32_t headerFlags = 0) {
    pkgtest::SetupFile f;
    f.Marker()
        .Chunk(ChunkId::SetupHeader, pkgtest::Header(headerFlags))
        .Chunk(ChunkId::LanguageBlock, qf::format::EncodeLanguageBlock(language))
        .Chunk(ChunkId::FileTable, pkgtest::Table(records));
    if (tree) f.Chunk(ChunkId::ComponentTree, qf::format::EncodeComponentTree(*tree));
    f.Data(Bytes(64, 0));
    std::wstring path = folder_ / L"setup.exe";
    ASSERT_TRUE(qftest::WriteTestFile(path, std::string(f.bytes.begin(), f.bytes.end())));
    lstrcpynW(workBuffers.packagePath, path.c_str(), MAX_PATH);
    ASSERT_TRUE(LoadSetupPackage()) << (setupPackage.fault ? setupPackage.fault : "");
    runControl.osClass = kThisSystem;
    SetInstallDir(folder_ / L"app\\");
  }

  void SetInstallDir(const std::wstring& dir) { lstrcpynW(workBuffers.InstallDir, dir.c_str(), MAX_PATH); }

  qf::format::FileRecord Record(uint32_t i) { return CurrentFileTable().At(i); }

  std::wstring Resolve(uint32_t i, int* inUse = nullptr) {
    ResolveTargetPath(Record(i), inUse);
    return MainPath();
  }

  qftest::SysApiGuard guard_;
  qftest::FreshFolder folder_{L"plan"};
};

// Creates the folders of path up to its last backslash.
inline void MakeFoldersFor(const std::wstring& path) {
  for (size_t cut = path.find(L'\\', 3); cut != std::wstring::npos; cut = path.find(L'\\', cut + 1))
    ::CreateDirectoryW(path.substr(0, cut).c_str(), nullptr);
}

// Writes size bytes of value to path, creating its folders.
inline bool PutFile(const std::wstring& path, size_t size, char value = 'x') {
  MakeFoldersFor(path);
  return qftest::WriteTestFile(path, std::string(size, value));
}

// Holds a file open with the given share mode for as long as it lives.
class HeldOpen {
 public:
  HeldOpen(const std::wstring& path, DWORD share)
      : handle_(::CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~HeldOpen() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;
  bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

}  // namespace plantest
