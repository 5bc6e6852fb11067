// Replacing and deleting files at the next restart: the delayed moves of the
// NT family (read back from the registry value the system keeps them in) and
// the WININIT.INI entries of the 9x family (written into a Windows folder of
// the test's own).
#include "services/restart.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "setup/engine/pending_renames.h"
#include "setup/app/setup_runner.h"
#include "setup/base/wine_fixtures.h"
#include "base/runcontrol.h"
#include "support/runtime_state.h"

namespace {

// Compares without regard to case. The size test comes first because a tail longer than s would
// make the subtraction wrap around and point outside the string.
bool EndsWith(const std::wstring& s, const std::wstring& tail) {
  return s.size() >= tail.size() && _wcsicmp(s.c_str() + s.size() - tail.size(), tail.c_str()) == 0;
}

// Takes the pairs whose source lies in folder out of the registry again and
// answers them as stored.
std::vector<std::pair<std::wstring, std::wstring>> TakePendingRenames(const std::wstring& folderName) {
  // Only the source of a pair is matched, case-sensitively and anywhere in the path, so whatever
  // stands before the folder name in the stored form does not matter.
  return qftest::TakePendingRenamesAsStored(
      [&](const std::wstring& source) { return source.find(folderName) != std::wstring::npos; });
}

class RestartNT : public testing::Test {
 protected:
  void SetUp() override {
    // The reset comes first, so that the family chosen on the next line is not lost again.
    ResetRuntimeForTests();
    runControl.isNT = true;
    // Keeps the last component of the path: a folder "C:\temp\abc" gives "abc". TakePendingRenames
    // finds this test's own pairs by it.
    name_ = folder_.path().substr(folder_.path().rfind(L'\\') + 1);
  }
  void TearDown() override { ResetRuntimeForTests(); }
  qftest::FreshFolder folder_{L"restart-nt"};
  std::wstring name_;
};

TEST_F(RestartNT, DeleteAndReplaceAreDelayedMoves) {
  std::wstring doomed = folder_ / L"doomed.exe";
  std::wstring waiting = folder_ / L"new.tmp";
  std::wstring target = folder_ / L"target.dll";
  ASSERT_TRUE(qftest::WriteTestFile(doomed, "x"));
  ASSERT_TRUE(qftest::WriteTestFile(waiting, "new"));
  ASSERT_TRUE(qftest::WriteTestFile(target, "old"));
  // Read-only on purpose, so that the check of targetAttributes below can show that scheduling
  // clears the attribute.
  ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));

  // A null target asks for a deletion, a named target for a replacement by the second file.
  bool deleted = ScheduleAtRestart(nullptr, doomed.c_str());
  bool replaced = ScheduleAtRestart(target.c_str(), waiting.c_str());
  DWORD targetAttributes = GetFileAttributesW(target.c_str());
  // The pairs are taken out before the first check on the results, so a failing check cannot leave
  // moves behind for a real restart.
  auto ours = TakePendingRenames(name_);

  EXPECT_TRUE(deleted);
  EXPECT_TRUE(replaced);
  EXPECT_FALSE(targetAttributes & FILE_ATTRIBUTE_READONLY) << "the delayed move may overwrite it";
  // Must stop the test on a mismatch, because the lines below index both pairs.
  ASSERT_EQ(ours.size(), 2u);
  EXPECT_TRUE(EndsWith(ours[0].first, L"\\doomed.exe"));
  EXPECT_TRUE(ours[0].second.empty());
  EXPECT_TRUE(EndsWith(ours[1].first, L"\\new.tmp"));
  EXPECT_TRUE(EndsWith(ours[1].second, L"\\target.dll"));
  // Windows stores a leading '!' on the destination when the move may replace an existing file.
  EXPECT_EQ(ours[1].second[0], L'!') << "replacing an existing file";
  // Nothing has happened yet.
  EXPECT_NE(GetFileAttributesW(doomed.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesW(waiting.c_str()), INVALID_FILE_ATTRIBUTES);
}

// The 9x family: WININIT.INI in a Windows folder of the test.
class Restart9x : public testing::Test {
 protected:
  void SetUp() override {
    ResetRuntimeForTests();
    runControl.isNT = false;
    windowsFolder = folder_.path();
    // The replacement is a plain function pointer without an object, which is why windowsFolder is
    // static and has to be filled in for each test.
    sysApi.GetWindowsDirectoryW = &TestWindowsDirectory;
    wininit_ = folder_ / L"WININIT.INI";
  }
  void TearDown() override { ResetRuntimeForTests(); }

  std::wstring ShortPath(const std::wstring& path) {
    wchar_t s[MAX_PATH];
    DWORD n = GetShortPathNameW(path.c_str(), s, MAX_PATH);
    // A result of 0 means failure, for instance when the file does not exist; the long path is
    // then used instead.
    return n ? std::wstring(s) : path;
  }

  // The "Rename" section as lines "key=value".
  std::vector<std::string> RenameLines() {
    // Parsed by hand because the key NUL may occur several times, and a lookup by key would not
    // show each entry in its order.
    std::vector<uint8_t> bytes = qftest::ReadWholeFile(wininit_);
    std::string text(bytes.begin(), bytes.end());
    std::vector<std::string> lines;
    bool inSection = false;
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      // A last line without a line feed still counts; at then moves past the end of the text and
      // the loop stops.
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(at, end - at);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      at = end + 1;
      if (line.empty()) continue;
      if (line[0] == '[') {
        // Each header decides anew, so entries after a following section's header are left out.
        inSection = _stricmp(line.c_str(), "[Rename]") == 0;
        continue;
      }
      if (inSection) lines.push_back(line);
    }
    return lines;
  }

  // Cuts each character down to one byte, which is right only for ASCII paths.
  static std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

  static UINT WINAPI TestWindowsDirectory(LPWSTR buffer, UINT size) {
    // Keeps the contract of the real function: a short buffer gets the needed size with the
    // terminator, success the length without it. A folder of 10 characters needs a size of 11 and
    // answers 10.
    if (windowsFolder.size() + 1 > size) return UINT(windowsFolder.size() + 1);
    wcscpy(buffer, windowsFolder.c_str());
    return UINT(windowsFolder.size());
  }
  // Fails each open as if another process held the file.
  static HANDLE WINAPI SharingViolationCreateFile(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD,
                                                  HANDLE) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
  }

  static inline std::wstring windowsFolder;
  qftest::SysApiGuard guard_;
  qftest::FreshFolder folder_{L"restart-9x"};
  std::wstring wininit_;
};

TEST_F(Restart9x, TwoDeletionsLeaveTwoNulEntries) {
  std::wstring a = folder_ / L"first copy.exe";
  std::wstring b = folder_ / L"second copy.exe";
  ASSERT_TRUE(qftest::WriteTestFile(a, "a"));
  ASSERT_TRUE(qftest::WriteTestFile(b, "b"));
  EXPECT_TRUE(ScheduleAtRestart(nullptr, a.c_str()));
  EXPECT_TRUE(ScheduleAtRestart(nullptr, b.c_str()));
  // Both entries share the key NUL, so the second must be added after the first and not overwrite
  // it.
  std::vector<std::string> expected = {"NUL=" + Narrow(ShortPath(a)), "NUL=" + Narrow(ShortPath(b))};
  EXPECT_EQ(RenameLines(), expected);
}

TEST_F(Restart9x, ReplacementNamesShortPaths) {
  std::wstring waiting = folder_ / L"waiting new file.tmp";
  std::wstring target = folder_ / L"library in use.dll";
  ASSERT_TRUE(qftest::WriteTestFile(waiting, "new"));
  ASSERT_TRUE(qftest::WriteTestFile(target, "old"));
  ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(ScheduleAtRestart(target.c_str(), waiting.c_str()));
  EXPECT_FALSE(GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_READONLY);
  // The destination is the key and the waiting file the value, the reverse of the argument order
  // in a copy command.
  std::vector<std::string> expected = {Narrow(ShortPath(target)) + "=" + Narrow(ShortPath(waiting))};
  EXPECT_EQ(RenameLines(), expected);
}

TEST_F(Restart9x, UnopenableFileKeepsPlaceholderAndSucceeds) {
  std::wstring a = folder_ / L"doomed.exe";
  ASSERT_TRUE(qftest::WriteTestFile(a, "a"));
  sysApi.CreateFileW = &SharingViolationCreateFile;
  EXPECT_TRUE(ScheduleAtRestart(nullptr, a.c_str()));
  // With the file unopenable, the entry stays under the key "xyz" instead of "NUL", and the call
  // still answers true.
  std::vector<std::string> expected = {"xyz=" + Narrow(ShortPath(a))};
  EXPECT_EQ(RenameLines(), expected);
}

}  // namespace
