// Run lists, documents, prerequisites, the deletions at the end, the removal
// of a previous version and the required-file test, under Wine: packages are
// built in the test and loaded by the real loader, the programs are copies of
// a small recorder that writes down how it was started, documents reach it
// through a file type registered for the test, and the registry keys the
// tests create are removed again.
#include "actions/runlist.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/uihooks.h"
#include "base/variables.h"
#include "format/components_write.h"
#include "format/filetable_write.h"
#include "format/header_write.h"
#include "format/language_write.h"
#include "package/loader.h"
#include "package/messages.h"
#include "setup/package/package_fixture.h"
#include "setup/base/wine_fixtures.h"
#include "base/runcontrol.h"
#include "base/runvalues.h"
#include "base/sysapi.h"
#include "support/runtime_state.h"

namespace {

using qf::format::Bytes;
using qf::format::ChunkId;
using qf::format::FileRecordModel;
namespace FileFlags = qf::format::FileFlags;
namespace ModeFlags = qf::format::ModeFlags;

// Record() puts this system into each record it builds, and SetUp() and LoadLanguages() set
// runControl.osClass to it, so a record counts as meant for this system unless a test replaces the
// bit with kOtherSystem.
constexpr uint32_t kThisSystem = OsWin7Up;  // Wine reports Windows 7
constexpr uint32_t kOtherSystem = OsWinXP;
// The prerequisite is a small number shifted up into a record's mode flags. 2 and 3 are the
// numbers that IsDotNetInstalled() takes for the same versions, as the detection test below shows
// with the v1.1.4322 and v2.0.50727 keys.
constexpr uint32_t kDotNet11 = 2u << qf::format::kPrerequisiteShift;
constexpr uint32_t kDotNet20 = 3u << qf::format::kPrerequisiteShift;
constexpr wchar_t kDocExtension[] = L".qfrl";
constexpr wchar_t kDocClass[] = L"QuillfernRunListDoc";
constexpr wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// Wine maps drive Z: to the Unix root, so "/build/recorder.exe" becomes "Z:\build\recorder.exe",
// while a relative path only has its slashes turned. Bytes are widened one at a time through
// unsigned char, so that none is sign-extended. There is no UTF-8 decoding, so the path has to be
// ASCII.
std::wstring WinePath(const char* unixPath) {
  std::wstring p;
  if (unixPath[0] == '/') p = L"Z:";
  for (const char* c = unixPath; *c; ++c) p += (*c == '/') ? L'\\' : wchar_t(static_cast<unsigned char>(*c));
  return p;
}
// The path is built at the first call and kept in a static, so the returned reference stays valid
// for the whole run.
const std::wstring& Recorder() {
  static const std::wstring path = WinePath(QF_RECORDER);
  return path;
}

// wchar_t has 16 bits on Windows, so each unit is copied over as it is and surrogate pairs stay
// whole.
std::u16string Text16(const std::wstring& s) {
  return std::u16string(s.begin(), s.end());
}

std::wstring SystemFolder() {
  wchar_t b[MAX_PATH];
  ::GetSystemDirectoryW(b, MAX_PATH);
  return b;
}
// Windows reports a drive root with its backslash ("C:\") and other folders without one, which is
// why comparisons with app_ go through WithoutBackslash().
std::wstring CurrentFolder() {
  wchar_t b[MAX_PATH];
  ::GetCurrentDirectoryW(MAX_PATH, b);
  return b;
}
// The length check keeps a drive root whole: "C:\" stays, "C:\app\" becomes "C:\app".
std::wstring WithoutBackslash(std::wstring s) {
  if (s.size() > 3 && s.back() == L'\\') s.pop_back();
  return s;
}
// True for folders as well as files. Whatever keeps the attributes from being read counts as
// absent.
bool Exists(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}
// Creates the parents of path but not its last part: for "Z:\t\app\bin\tool.exe" these are "Z:\t",
// "Z:\t\app" and "Z:\t\app\bin". The search starts at index 3 to step over the drive root. Results
// are ignored because most parents exist already; a real failure shows when the caller then writes
// the file.
void MakeFolders(const std::wstring& path) {
  for (size_t cut = path.find(L'\\', 3); cut != std::wstring::npos; cut = path.find(L'\\', cut + 1))
    ::CreateDirectoryW(path.substr(0, cut).c_str(), nullptr);
}

// ---- What the recorder wrote ------------------------------------------------------

struct Start {
  std::wstring folder;   // its current folder
  std::wstring command;  // its command line
};

// ---- Message boxes --------------------------------------------------------------

struct Box {
  std::wstring text;
  UINT style;
};
// The lists of boxes, creations and shell calls are globals because plain function pointers in
// sysApi fill them. SetUp() empties them, and a test that captures several rounds clears them in
// between.
std::vector<Box> boxes;
std::wstring declineWhenContains;  // a question whose text contains this is answered No
// Answers Yes unless the text contains declineWhenContains. The test for an empty pattern is
// needed because find() reports an empty string as found in any text, which would turn each answer
// into No. With "q1.exe" set, "Run q1.exe?" gets IDNO and "Run q2.exe?" gets IDYES.
int WINAPI RecordBox(HWND, LPCWSTR text, LPCWSTR, UINT style) {
  std::wstring t = text ? text : L"";
  boxes.push_back(Box{t, style});
  return !declineWhenContains.empty() && t.find(declineWhenContains) != std::wstring::npos ? IDNO : IDYES;
}

// ---- Process and shell captures ---------------------------------------------------

struct Creation {
  std::wstring command;
  std::wstring folder;  // the setup's current folder at the call
  bool inherit;
  DWORD flags;
};
std::vector<Creation> creations;
// Records the call and reports failure, so no process starts and no process handles have to be
// made up. Tests that use it therefore look at creations and not at the recorder's log, and the
// programs named in the records need not exist on disk.
BOOL WINAPI CaptureCreateProcess(LPCWSTR application, LPWSTR command, LPSECURITY_ATTRIBUTES,
                                 LPSECURITY_ATTRIBUTES, BOOL inherit, DWORD flags, LPVOID environment,
                                 LPCWSTR directory, LPSTARTUPINFOW, LPPROCESS_INFORMATION) {
  // The setup names no application, passes no environment and no folder.
  EXPECT_EQ(application, nullptr);
  EXPECT_EQ(environment, nullptr);
  EXPECT_EQ(directory, nullptr);
  // With no folder passed, a new process inherits the current folder of its parent. Reading it at
  // this moment gives the folder that the program would have started in, even if the setup changes
  // back right after the call.
  creations.push_back(Creation{command ? command : L"", CurrentFolder(), inherit != 0, flags});
  SetLastError(ERROR_FILE_NOT_FOUND);
  return FALSE;
}

// Parameters are only noted as given or not.
struct ShellCall {
  std::wstring verb, file;
  bool hasParameters;
  // Empty when the caller passed null, which differs from passing an empty string: null lets the
  // shell use the current folder.
  std::optional<std::wstring> directory;
  int show;
};
std::vector<ShellCall> shellCalls;
HINSTANCE WINAPI CaptureShellExecute(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                                     LPCWSTR directory, INT show) {
  EXPECT_EQ(owner, nullptr);
  shellCalls.push_back(ShellCall{verb ? verb : L"", file ? file : L"", parameters != nullptr,
                                 directory ? std::optional<std::wstring>(directory) : std::nullopt, show});
  // ShellExecute reports success with any value above 32, so 42 makes the caller take the document
  // as opened.
  return reinterpret_cast<HINSTANCE>(INT_PTR(42));
}

// ---- Registry helpers -------------------------------------------------------------

bool KeyExists(HKEY root, const std::wstring& key) {
  HKEY k = nullptr;
  // A key that exists but cannot be opened for reading counts as absent too.
  if (::RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}
// A null name sets the key's default value, which the file type registration relies on. The ASSERT
// leaves only this helper, so the calling test goes on, marked as failed. The size passed is in
// bytes and includes the closing zero, as REG_SZ data needs.
void SetString(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  HKEY k = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  ::RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   DWORD((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(k);
}
void SetDword(HKEY root, const std::wstring& key, const wchar_t* name, DWORD value) {
  HKEY k = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  ::RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
  RegCloseKey(k);
}
// Makes a key that holds no values, for the cases where the key alone must not count as an entry
// or an installation.
void CreateKey(HKEY root, const std::wstring& key) {
  HKEY k = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(k);
}

// Keys that a test creates, removed with everything below them when it ends.
class RegistryCleanup {
 public:
  // Runs when the object goes out of scope, so the keys also go when an ASSERT ends the test
  // early. Results are ignored: a key that was handed over but not created, or that the test has
  // already removed, is no error.
  ~RegistryCleanup() {
    for (auto& [root, key] : keys_) ::RegDeleteTreeW(root, key.c_str()), ::RegDeleteKeyW(root, key.c_str());
  }
  // Takes over key (which did not exist before the test) for removal.
  void Own(HKEY root, const std::wstring& key) { keys_.emplace_back(root, key); }

 private:
  std::vector<std::pair<HKEY, std::wstring>> keys_;
};

// ---- The fixture --------------------------------------------------------------------

FileRecordModel Record(const std::u16string& name, uint32_t fileFlags, uint32_t modeFlags = 0) {
  FileRecordModel r;
  r.relativeName = name;
  // The sizes are nominal. The tests put the files into the install folder themselves with
  // InstallProgram() and InstallDocument().
  r.storedSize = 1;
  r.size = 1;
  // The system bit is always added here, so a record for another system has to have its flags
  // replaced afterwards; passing kOtherSystem as a flag would make it a record for both.
  r.fileFlags = kThisSystem | fileFlags;
  r.modeFlags = modeFlags;
  return r;
}
// The kind bit marks the record as the uninstaller, and LoadLanguages() looks for the same bit to
// decide whether the package needs an uninstaller program.
FileRecordModel UninstallerRecord() {
  FileRecordModel r = Record(u"uninst.exe", 0);
  r.kindBits = qf::format::RecordKind::Uninstaller;
  return r;
}

// What a test may vary for one language of the package. The defaults give a product name and two
// questions, in which %s stands for the file's name; a tree is only written when one is set.
struct LanguageSpec {
  std::vector<FileRecordModel> records;
  std::u16string productName = u"Fern";
  std::u16string askProgram = u"Run %s?";
  std::u16string askDocument = u"Open %s?";
  std::optional<qf::format::ComponentTreeModel> tree;
};

// A test usually builds and loads a package, puts copies of the recorder or documents into app_,
// sets runControl, calls the function under test and reads the log. Settings made before
// LoadLanguages() may not survive it, so tests set the mode flags after loading. Programs started
// with waiting have written their line when the call returns; the others need WaitForLog().
class RunListTest : public ::testing::Test {
 protected:
  // The reset comes first, because what follows puts the test's own values over the state it
  // leaves. The recorder is steered through this process's environment, which the programs it
  // starts inherit.
  void SetUp() override {
    ResetRuntimeForTests();
    runControl.osClass = kThisSystem;
    runControl.isNT = true;
    qftest::UseWorkBuffers();
    boxes.clear();
    declineWhenContains.clear();
    creations.clear();
    shellCalls.clear();
    sysApi.MessageBoxW = RecordBox;
    log_ = folder_ / L"log.txt";
    ::SetEnvironmentVariableW(L"QF_RECORDER_LOG", log_.c_str());
    ::SetEnvironmentVariableW(L"QF_RECORDER_SLEEP", nullptr);
    ::SetEnvironmentVariableW(L"QF_RECORDER_EXIT", nullptr);
  }
  // The environment belongs to the whole test process, so the variables are removed here;
  // otherwise a delay or exit code set by one test would reach the recorders of the next.
  void TearDown() override {
    ResetRuntimeForTests();
    ::SetEnvironmentVariableW(L"QF_RECORDER_LOG", nullptr);
    ::SetEnvironmentVariableW(L"QF_RECORDER_SLEEP", nullptr);
    ::SetEnvironmentVariableW(L"QF_RECORDER_EXIT", nullptr);
  }

  // Starts from the shared model and replaces the product name and two messages. In group 7, entry
  // 33 is the question asked before a program and entry 34 the one before a document.
  static qf::format::LanguageBlockModel LanguageModel(const LanguageSpec& spec) {
    qf::format::LanguageBlockModel m = pkgtest::LanguageModel();
    m.productName = spec.productName;
    (*m.messageGroups[7])[33] = spec.askProgram;
    (*m.messageGroups[7])[34] = spec.askDocument;
    return m;
  }

  // Builds and loads a package with one language per entry of the list; InstallDir
  // becomes the test's "app" folder.
  void LoadLanguages(const std::vector<LanguageSpec>& languages, uint32_t headerFlags = 0,
                     std::optional<std::u16string> requiredFile = std::nullopt) {
    // The package is written chunk by chunk: marker, header, then for each language its block, its
    // file table and perhaps its component tree, then one uninstaller program if needed, and the
    // data last. A language's tables follow its block, so the order of the calls matters.
    qf::format::SetupHeaderModel header = pkgtest::HeaderModel();
    header.flags = headerFlags;
    header.requiredFile = requiredFile;
    pkgtest::SetupFile f;
    f.Marker().Chunk(ChunkId::SetupHeader, qf::format::EncodeSetupHeader(header));
    bool uninstaller = false;
    for (const LanguageSpec& l : languages) {
      f.Chunk(ChunkId::LanguageBlock, qf::format::EncodeLanguageBlock(LanguageModel(l)));
      f.Chunk(ChunkId::FileTable, pkgtest::Table(l.records));
      if (l.tree) f.Chunk(ChunkId::ComponentTree, qf::format::EncodeComponentTree(*l.tree));
      for (const FileRecordModel& r : l.records)
        uninstaller |= (r.kindBits & qf::format::RecordKind::Uninstaller) != 0;
    }
    // One program serves all languages, so it is added once after the loop, however many tables
    // contain an uninstaller record. Its 64 bytes are filler; the uninstallers that really run are
    // copies of the recorder.
    if (uninstaller) f.Chunk(ChunkId::UninstallerProgram, Bytes(64, 0x4D));
    f.Data(Bytes(64, 0));
    std::wstring path = folder_ / L"setup.exe";
    // A failing ASSERT returns from this helper only. The test is marked as failed but goes on
    // with whatever was loaded.
    ASSERT_TRUE(qftest::WriteTestFile(path, std::string(f.bytes.begin(), f.bytes.end())));
    lstrcpynW(workBuffers.packagePath, path.c_str(), MAX_PATH);
    ASSERT_TRUE(LoadSetupPackage()) << (setupPackage.fault ? setupPackage.fault : "");
    // Set again after the load, so that the records' system bit matches whatever value the load
    // left behind.
    runControl.osClass = kThisSystem;
    // Ends with a backslash, so relative names can be appended directly. The folder is made here
    // because the tests install files without running the setup's own copying step.
    app_ = folder_ / L"app\\";
    ::CreateDirectoryW(app_.c_str(), nullptr);
    // Done after loading, so that the test's folder replaces any install folder that the load put
    // there.
    lstrcpynW(workBuffers.InstallDir, app_.c_str(), MAX_PATH);
  }
  // The short form for packages with a single language, without header flags or a required file.
  void Load(const std::vector<FileRecordModel>& records,
            const std::optional<qf::format::ComponentTreeModel>& tree = {}) {
    LanguageSpec l;
    l.records = records;
    l.tree = tree;
    LoadLanguages({l});
  }

  // A copy of the recorder at the install folder's relative name.
  void InstallProgram(const std::wstring& relative) {
    std::wstring to = app_ + relative;
    MakeFolders(to);
    // FALSE lets the copy replace an existing file, so a program can be installed again in the
    // same test.
    ASSERT_TRUE(::CopyFileW(Recorder().c_str(), to.c_str(), FALSE)) << Recorder();
  }
  void InstallDocument(const std::wstring& relative) {
    std::wstring to = app_ + relative;
    MakeFolders(to);
    ASSERT_TRUE(qftest::WriteTestFile(to, "document"));
  }

  // Returns the starts in the order in which their lines were written. A log that does not exist
  // and a log that a recorder holds open at the moment both give an empty list, since the recorder
  // opens it without sharing. A caller that cannot be sure that all recorders have finished
  // therefore needs WaitForLog().
  std::vector<Start> ReadLog() {
    std::vector<Start> starts;
    HANDLE f = ::CreateFileW(log_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return starts;
    std::wstring text;
    wchar_t buffer[4096];
    // ReadFile counts bytes, while the text is UTF-16, hence done / 2 when the buffer is appended.
    DWORD done = 0;
    while (::ReadFile(f, buffer, sizeof buffer, &done, nullptr) && done > 0) text.append(buffer, done / 2);
    CloseHandle(f);
    size_t at = 0;
    // Only lines that end in a line feed are taken, so a line still being written is left out
    // instead of returned cut short.
    for (size_t end; (end = text.find(L'\n', at)) != std::wstring::npos; at = end + 1) {
      std::wstring line = text.substr(at, end - at);
      size_t tab = line.find(L'\t');
      // The first tab divides folder and command, so tabs inside the command line are kept. A line
      // without a tab becomes a folder with an empty command.
      starts.push_back(Start{line.substr(0, tab), tab == std::wstring::npos ? L"" : line.substr(tab + 1)});
    }
    return starts;
  }
  // The log once it holds at least count starts (documents start on their own
  // time), and after a short grace for any that should not have come.
  std::vector<Start> WaitForLog(size_t count, DWORD graceMs = 300) {
    // Polls up to 200 times with 50 ms between, about ten seconds, then gives up and returns what
    // is there, so the caller still has to check the count. With a count of 0 the loop ends at
    // once and only the grace time passes.
    for (int i = 0; i < 200 && ReadLog().size() < count; ++i) Sleep(50);
    Sleep(graceMs);
    return ReadLog();
  }
  // The recorder creates the log again with its next line, and deleting a log that is not there
  // does no harm.
  void ClearLog() { ::DeleteFileW(log_.c_str()); }

  // Registers kDocExtension with the recorder as its open command.
  void RegisterDocumentType(RegistryCleanup& cleanup) {
    // The machine's classes: the shell reads them on every system.
    std::wstring classes = L"Software\\Classes\\";
    // A run that was stopped half-way may have left them.
    for (const std::wstring& key : {classes + kDocExtension, classes + kDocClass})
      ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str()), ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str());
    // Ownership is taken before the values are written, so a registration that fails half-way is
    // still removed.
    cleanup.Own(HKEY_LOCAL_MACHINE, classes + kDocExtension);
    cleanup.Own(HKEY_LOCAL_MACHINE, classes + kDocClass);
    // The extension's default value names the class, and the class holds the open command. The
    // quotes around %1 keep a document path with spaces in one argument and also give the closing
    // quote that NamesStarted() looks for.
    SetString(HKEY_LOCAL_MACHINE, classes + kDocExtension, nullptr, kDocClass);
    SetString(HKEY_LOCAL_MACHINE, classes + kDocClass + L"\\shell\\open\\command", nullptr,
              L"\"" + Recorder() + L"\" \"%1\"");
  }

  qf::format::FileRecord RecordAt(uint32_t i) { return CurrentFileTable().At(i); }

  qftest::SysApiGuard guard_;
  qftest::FreshFolder folder_{L"runlist"};
  std::wstring log_;
  std::wstring app_;
};

// The names (from the given list) that the recorded starts mention, sorted.
std::set<std::wstring> NamesStarted(const std::vector<Start>& starts,
                                    const std::vector<std::wstring>& names) {
  // The name is matched with the backslash before it and the quote after it, so "p1.exe" is not
  // found in a path ending in "p11.exe" or "xp1.exe". Being a set, the result shows neither the
  // order of the starts nor whether a name started twice; tests that care look at the list of
  // starts.
  std::set<std::wstring> found;
  for (const Start& s : starts)
    for (const std::wstring& n : names)
      if (s.command.find(L"\\" + n + L"\"") != std::wstring::npos) found.insert(n);
  return found;
}

// ---- Run lists ------------------------------------------------------------------

TEST_F(RunListTest, PhasesSelectorsAndRestartRules) {
  RegistryCleanup registry;
  RegisterDocumentType(registry);
  const uint32_t wait = FileFlags::RunWait, doc = FileFlags::RunOpenDocument,
                 after = FileFlags::RunAfterRestart;
  // One package serves all the cases below. none.exe belongs to no phase, so it must not appear in
  // any result; the letter r in a name marks a record that runs after a restart, and d marks a
  // document.
  Load({Record(u"none.exe", wait), Record(u"p1.exe", FileFlags::RunPhase1 | wait),
        Record(u"p1r.exe", FileFlags::RunPhase1 | wait | after),
        Record(u"d1r.qfrl", FileFlags::RunPhase1 | doc | after),
        Record(u"p2r.exe", FileFlags::RunPhase2 | wait | after),
        Record(u"p3.exe", FileFlags::RunPhase3 | wait), Record(u"d3.qfrl", FileFlags::RunPhase3 | doc),
        Record(u"p4.exe", FileFlags::RunPhase4 | wait), Record(u"d4.qfrl", FileFlags::RunPhase4 | doc)});
  const std::vector<std::wstring> names = {L"none.exe", L"p1.exe",  L"p1r.exe", L"d1r.qfrl", L"p2r.exe",
                                           L"p3.exe",   L"d3.qfrl", L"p4.exe",  L"d4.qfrl"};
  for (const std::wstring& n : names) {
    if (n.ends_with(L".exe"))
      InstallProgram(n);
    else
      InstallDocument(n);
  }

  // The first four members go into RunPhase() and runControl.restartState. atEnd is true for the
  // run at the end of the setup and false for the resume run after a restart.
  struct Case {
    uint32_t phase;
    int selector;
    bool atEnd;
    int restartState;
    std::set<std::wstring> expected;
  };
  const Case cases[] = {
      {Phase1, RunProgramsAndDocuments, true, RestartNotNeeded, {L"p1.exe", L"p1r.exe", L"d1r.qfrl"}},
      // A pending restart holds back what is marked to run after it...
      {Phase1, RunProgramsAndDocuments, true, RestartNeeded, {L"p1.exe"}},
      {Phase2, RunProgramsAndDocuments, true, RestartNeeded, {}},
      {Phase3, RunProgramsAndDocuments, true, RestartNeeded, {}},
      {Phase4, RunProgramsOnly, true, RestartNeeded, {}},
      // ...except the documents of phase 4.
      {Phase4, RunDocumentsOnly, true, RestartNeeded, {L"d4.qfrl"}},
      // The resume run takes only the marked records of phases 1 and 2, and
      // everything of phase 3.
      {Phase1, RunProgramsAndDocuments, false, RestartNotNeeded, {L"p1r.exe", L"d1r.qfrl"}},
      {Phase2, RunProgramsAndDocuments, false, RestartNotNeeded, {L"p2r.exe"}},
      {Phase3, RunProgramsAndDocuments, false, RestartNotNeeded, {L"p3.exe", L"d3.qfrl"}},
      {Phase3, RunProgramsAndDocuments, true, RestartNotNeeded, {L"p3.exe", L"d3.qfrl"}},
      {Phase4, RunProgramsOnly, true, RestartNotNeeded, {L"p4.exe"}},
      {Phase4, RunDocumentsOnly, false, RestartNotNeeded, {L"d4.qfrl"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "phase " << (c.phase >> 24) << " selector " << c.selector << " atEnd "
                                    << c.atEnd << " restart " << c.restartState);
    // The log must be empty before each case, or starts of the case before would count for this
    // one.
    ClearLog();
    runControl.restartState = c.restartState;
    RunPhase(c.phase, c.selector, c.atEnd);
    // Documents open on their own time, so the wait is for as many starts as expected. Where
    // nothing is expected, the grace time is what would let a wrong start show up.
    EXPECT_EQ(NamesStarted(WaitForLog(c.expected.size()), names), c.expected);
  }

  // Programs start from their own folder; documents open in theirs.
  ClearLog();
  runControl.restartState = 0;
  RunPhase(Phase3, RunProgramsAndDocuments, true);
  // Both the program and the document are started from the install folder itself, whose name the
  // recorder reports without the closing backslash.
  for (const Start& s : WaitForLog(2)) EXPECT_EQ(s.folder, WithoutBackslash(app_)) << s.command;

  // Nothing at all in single-page mode.
  ClearLog();
  runControl.singlePageMode = true;
  RunPhase(Phase3, RunProgramsAndDocuments, true);
  EXPECT_TRUE(WaitForLog(0).empty());
}

TEST_F(RunListTest, ArgumentsAreExpandedAndInstallDirStaysCurrent) {
  FileRecordModel tool = Record(u"bin\\tool.exe", FileFlags::RunPhase3 | FileFlags::RunWait);
  // The quotes are part of the arguments and have to reach the program unchanged around the
  // expanded folder.
  tool.arguments = u"--data \"#InstallDir#\\data\" -v";
  FileRecordModel bare = Record(u"bare.exe", FileFlags::RunPhase3 | FileFlags::RunWait);
  Load({tool, bare});
  InstallProgram(L"bin\\tool.exe");
  InstallProgram(L"bare.exe");
  wchar_t installValue[MAX_PATH];
  // The expected value comes from the same expansion that the arguments go through, so the test
  // does not depend on whether #InstallDir# ends with a backslash.
  ExpandVariables(installValue, L"#InstallDir#", MAX_PATH);

  ::SetCurrentDirectoryW(folder_.path().c_str());
  // The current folder was just moved elsewhere, so the last check of this test shows that
  // RunPhase() itself makes the install folder current.
  RunPhase(Phase3, RunProgramsAndDocuments, true);
  // Both records wait for their program, so the log is complete without polling.
  std::vector<Start> starts = ReadLog();
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[0].command,
            L"\"" + app_ + L"bin\\tool.exe\" --data \"" + std::wstring(installValue) + L"\\data\" -v");
  // The program started from its own subfolder, although the install folder is the current one
  // again after the phase.
  EXPECT_EQ(starts[0].folder, app_ + L"bin");
  // Without arguments the line ends with the closing quote.
  EXPECT_EQ(starts[1].command, L"\"" + app_ + L"bare.exe\"");
  EXPECT_EQ(WithoutBackslash(CurrentFolder()), WithoutBackslash(app_));
}

TEST_F(RunListTest, MsiPackagesGoToMsiexecByFullPath) {
  FileRecordModel withArguments = Record(u"setup\\pkg.msi", FileFlags::RunPhase3 | FileFlags::RunWait);
  withArguments.arguments = u"/qn ALLUSERS=1";
  // The names probe how an MSI package is told apart: capital letters count as well, only the last
  // extension matters, so x.msi.exe is started directly, and a file called just ".msi" is a
  // package too.
  Load({withArguments, Record(u"PKG2.MSI", FileFlags::RunPhase3), Record(u"x.msi.exe", FileFlags::RunPhase3),
        Record(u".msi", FileFlags::RunPhase3)});
  // No files are installed for this test. The capture only needs the command lines, and each
  // record is still tried after the one before it failed to start.
  sysApi.CreateProcessW = CaptureCreateProcess;
  RunPhase(Phase3, RunProgramsAndDocuments, true);

  const std::wstring msiexec = L"\"" + SystemFolder() + L"\\msiexec.exe\"";
  ASSERT_EQ(creations.size(), 4u);
  EXPECT_EQ(creations[0].command, msiexec + L" /i \"" + app_ + L"setup\\pkg.msi\" /qn ALLUSERS=1");
  EXPECT_EQ(creations[1].command, msiexec + L" /i \"" + app_ + L"PKG2.MSI\"");
  EXPECT_EQ(creations[2].command, L"\"" + app_ + L"x.msi.exe\"");
  EXPECT_EQ(creations[3].command, msiexec + L" /i \"" + app_ + L".msi\"");
  // msiexec runs from the install folder, where the arguments may name files.
  EXPECT_EQ(WithoutBackslash(creations[0].folder), WithoutBackslash(app_));
  EXPECT_EQ(creations[2].folder, WithoutBackslash(app_));
  // Holds for direct starts and for those through msiexec alike.
  for (const Creation& c : creations) {
    EXPECT_TRUE(c.inherit);
    EXPECT_EQ(c.flags, DWORD(NORMAL_PRIORITY_CLASS));
  }
}

TEST_F(RunListTest, AskFirstSkipsOnlyTheDeclinedRecord) {
  RegistryCleanup registry;
  RegisterDocumentType(registry);
  const uint32_t ask = FileFlags::RunPhase3 | FileFlags::RunWait | FileFlags::RunAskFirst;
  Load({Record(u"q1.exe", ask), Record(u"bin\\q2.exe", ask),
        Record(u"d.qfrl", FileFlags::RunPhase3 | FileFlags::RunOpenDocument | FileFlags::RunAskFirst)});
  InstallProgram(L"q1.exe");
  InstallProgram(L"bin\\q2.exe");
  InstallDocument(L"d.qfrl");
  // Only q1.exe gets a No. The other two records must still be asked about and run, so one No does
  // not end the phase.
  declineWhenContains = L"q1.exe";

  RunPhase(Phase3, RunProgramsAndDocuments, true);
  EXPECT_EQ(NamesStarted(WaitForLog(2), {L"q1.exe", L"q2.exe", L"d.qfrl"}),
            (std::set<std::wstring>{L"q2.exe", L"d.qfrl"}));
  // The boxes come in table order, and the count has to be right before they are read by index.
  ASSERT_EQ(boxes.size(), 3u);
  // The question names the file alone, without its folders.
  EXPECT_EQ(boxes[0].text, L"Run q1.exe?");
  EXPECT_EQ(boxes[1].text, L"Run q2.exe?");
  EXPECT_EQ(boxes[2].text, L"Open d.qfrl?");
  for (const Box& b : boxes) EXPECT_EQ(b.style, UINT(MB_YESNO | MB_ICONQUESTION));
}

// A silent install asks nothing: what waits for a Yes is not run, what has
// an empty question runs.
TEST_F(RunListTest, SilentInstallRunsNothingThatWaitsForAYes) {
  const uint32_t ask = FileFlags::RunPhase3 | FileFlags::RunWait | FileFlags::RunAskFirst;
  // The two packages differ in the question text for programs: the first asks with the default
  // text, the second has the text replaced.
  LanguageSpec asking, empty;
  asking.records = {Record(u"q.exe", ask), Record(u"d.qfrl", ask | FileFlags::RunOpenDocument),
                    Record(u"plain.exe", FileFlags::RunPhase3 | FileFlags::RunWait)};
  empty.records = {Record(u"q.exe", ask)};
  empty.askProgram = u"";
  LoadLanguages({asking});
  // Silent mode is switched on after the package is loaded, here and for the second package below.
  runControl.silentMode = true;
  InstallProgram(L"q.exe");
  InstallProgram(L"plain.exe");
  InstallDocument(L"d.qfrl");
  RunPhase(Phase3, RunProgramsAndDocuments, true);
  EXPECT_EQ(NamesStarted(WaitForLog(1), {L"q.exe", L"plain.exe", L"d.qfrl"}),
            (std::set<std::wstring>{L"plain.exe"}));
  EXPECT_TRUE(boxes.empty());

  ClearLog();
  // Loads the second package over the first. Both use the same app folder, so the q.exe installed
  // above is still there to be run.
  LoadLanguages({empty});
  runControl.silentMode = true;
  RunPhase(Phase3, RunProgramsAndDocuments, true);
  EXPECT_EQ(ReadLog().size(), 1u);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(RunListTest, EmptyQuestionRunsWithoutAsking) {
  LanguageSpec l;
  l.records = {Record(u"q.exe", FileFlags::RunPhase3 | FileFlags::RunWait | FileFlags::RunAskFirst)};
  l.askProgram = u"";
  LoadLanguages({l});
  InstallProgram(L"q.exe");
  RunPhase(Phase3, RunProgramsAndDocuments, true);
  EXPECT_EQ(ReadLog().size(), 1u);
  EXPECT_TRUE(boxes.empty());
}

// The setup run acts only on chosen components of this system; the resume
// run only on records whose file is there.
TEST_F(RunListTest, NothingIsRunOrDeletedForWhatWasNotInstalled) {
  qf::format::ComponentTreeModel tree;
  // Components are numbered from 1 in the order in which they are appended, so 1 is the chosen one
  // and 2 the other. Records left at index 0 belong to no component and are always installed.
  qf::format::AppendComponent(tree, 0, {qf::format::ComponentChosen, 0, 0, u"Chosen", u""});
  qf::format::AppendComponent(tree, 0, {0, 0, 0, u"Not chosen", u""});
  const uint32_t run = FileFlags::RunPhase3 | FileFlags::RunWait;
  auto inComponent = [](FileRecordModel r, uint16_t c) {
    r.componentIndex = c;
    return r;
  };
  FileRecordModel otherSystem = Record(u"other.exe", run);
  // Assigned and not added with |, because Record() has already set the bit of this system.
  otherSystem.fileFlags = kOtherSystem | run;
  Load({inComponent(Record(u"chosen.exe", run), 1), inComponent(Record(u"unchosen.exe", run), 2),
        inComponent(Record(u"earlier.exe", run | FileFlags::RunWaitAndDelete), 2), otherSystem,
        Record(u"missing.exe", run | FileFlags::RunAskFirst)},
       tree);
  // missing.exe is left out on purpose: the setup run asks about it all the same, the resume run
  // does not.
  for (const wchar_t* n : {L"chosen.exe", L"unchosen.exe", L"earlier.exe", L"other.exe"}) InstallProgram(n);
  const std::vector<std::wstring> names = {L"chosen.exe", L"unchosen.exe", L"earlier.exe", L"other.exe",
                                           L"missing.exe"};

  RunPhase(Phase3, RunProgramsAndDocuments, true);
  EXPECT_EQ(NamesStarted(ReadLog(), names), (std::set<std::wstring>{L"chosen.exe"}));
  EXPECT_TRUE(Exists(app_ + L"earlier.exe"));  // a file of an earlier installation stays
  EXPECT_EQ(boxes.size(), 1u);                 // missing.exe was still asked about: always installed

  ClearLog();
  boxes.clear();
  RunPhase(Phase3, RunProgramsAndDocuments, false);
  // The resume run goes by the files on disk and not by the component choice, so the two unchosen
  // programs run as well. other.exe is on disk too but still stays out, because its record is for
  // another system.
  EXPECT_EQ(NamesStarted(ReadLog(), names),
            (std::set<std::wstring>{L"chosen.exe", L"unchosen.exe", L"earlier.exe"}));
  EXPECT_FALSE(Exists(app_ + L"earlier.exe"));
  EXPECT_TRUE(boxes.empty());  // nothing to ask about a file that is not there
}

TEST_F(RunListTest, WaitAndDeleteRemovesTheFileAlsoWhenItIsLetGoLate) {
  const uint32_t run = FileFlags::RunPhase3 | FileFlags::RunWaitAndDelete;
  Load({Record(u"once.exe", run), Record(u"late.exe", run),
        Record(u"kept.exe", FileFlags::RunPhase3 | FileFlags::RunWait)});
  for (const wchar_t* n : {L"once.exe", L"late.exe", L"kept.exe"}) InstallProgram(n);
  // late.exe stays open without delete sharing for a while after it ran.
  HANDLE held = ::CreateFileW((app_ + L"late.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  // Checked before the thread is made: leaving the test with a thread that has not been joined
  // would end the whole process.
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // Closes the handle a second later from another thread, since RunPhase() blocks this one. Until
  // then Windows refuses to delete late.exe because the handle does not share deletion, so a
  // single attempt right after the program ended is not enough. Read sharing still lets the
  // program start.
  std::thread release([held] {
    Sleep(1000);
    CloseHandle(held);
  });
  RunPhase(Phase3, RunProgramsAndDocuments, true);
  // Comes before the checks, so that the handle is closed by then in any case.
  release.join();
  EXPECT_EQ(ReadLog().size(), 3u);
  EXPECT_FALSE(Exists(app_ + L"once.exe"));
  EXPECT_FALSE(Exists(app_ + L"late.exe"));
  EXPECT_TRUE(Exists(app_ + L"kept.exe"));
}

// ---- Starting programs and documents ---------------------------------------------

int pumps;
int pumpsWhilePageDisabled;
HWND testPage;
// Takes the place of the message pump while RunProgram() waits. It counts the rounds and how many
// of them found the page disabled, so the test can compare the two numbers.
void CountPump(bool blocking) {
  EXPECT_FALSE(blocking);
  ++pumps;
  if (!IsWindowEnabled(testPage)) ++pumpsWhilePageDisabled;
}
HWND TestPage() {
  return testPage;
}

TEST_F(RunListTest, RunProgramWaitsResponsively) {
  std::wstring program = folder_ / L"tools\\slow.exe";
  MakeFolders(program);
  ASSERT_TRUE(::CopyFileW(Recorder().c_str(), program.c_str(), FALSE));
  // A message-only window needs no display and can be disabled like a page.
  testPage =
      ::CreateWindowExW(0, L"STATIC", L"page", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(testPage, nullptr);
  // These are globals that SetUp() does not reset.
  pumps = pumpsWhilePageDisabled = 0;
  runWaitHooks.pumpMessages = CountPump;
  runWaitHooks.currentPageWindow = TestPage;
  ::SetEnvironmentVariableW(L"QF_RECORDER_SLEEP", L"800");
  ::SetCurrentDirectoryW(folder_.path().c_str());

  // The program lies in "tools" while the current folder is its parent, so the checks below can
  // tell the program's start folder from the folder that is current again afterwards.
  ASSERT_TRUE(RunProgram(program.c_str(), L"a \"b c\"", true));
  std::vector<Start> starts = ReadLog();  // written before the program ended
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].command, L"\"" + program + L"\" a \"b c\"");
  EXPECT_EQ(starts[0].folder, folder_ / L"tools");
  // The recorder sleeps 800 ms before it writes, which leaves time for several rounds. Three is a
  // low bound that a slow machine should still reach.
  EXPECT_GE(pumps, 3);
  // Equal counts mean that the page was disabled in every round, so the user could not press
  // anything on it during the wait.
  EXPECT_EQ(pumpsWhilePageDisabled, pumps);
  EXPECT_TRUE(IsWindowEnabled(testPage));
  EXPECT_EQ(CurrentFolder(), folder_.path());

  // Without waiting the call returns while the program still runs.
  ClearLog();
  pumps = 0;
  // Null arguments are accepted like empty ones.
  ASSERT_TRUE(RunProgram(program.c_str(), nullptr, false));
  // Holds because of the 800 ms delay: a call that waited would have found the line already
  // written.
  EXPECT_TRUE(ReadLog().empty());
  EXPECT_EQ(pumps, 0);
  // Also keeps the test from ending while the program is still about to write into the test
  // folder.
  EXPECT_EQ(WaitForLog(1).size(), 1u);
  DestroyWindow(testPage);
}

TEST_F(RunListTest, RunProgramEndsItsWaitForAProgramEndingWithStillActive) {
  ::SetEnvironmentVariableW(L"QF_RECORDER_EXIT", L"259");
  // 259 is STILL_ACTIVE, the value that GetExitCodeProcess also gives for a running process. A
  // wait that went by the exit code would take the ended program for a running one and go on. The
  // unsigned difference of tick counts stays right when the counter wraps.
  DWORD start = GetTickCount();
  ASSERT_TRUE(RunProgram(Recorder().c_str(), L"", true));
  EXPECT_LT(GetTickCount() - start, 10000u);
  EXPECT_EQ(ReadLog().size(), 1u);
}

TEST_F(RunListTest, RunProgramRefusesWhatItCannotStartAsWritten) {
  EXPECT_FALSE(RunProgram((folder_ / L"absent.exe").c_str(), L"", true));
  sysApi.CreateProcessW = CaptureCreateProcess;
  // A command line cut to its capacity could run something else.
  std::wstring program = L"C:\\tool.exe";
  // The 3 stands for the two quotes around the program and the space after it. "C:\tool.exe" has
  // 11 characters, so 14 go to the program part, and the arguments fill the rest up to
  // kRunCommandChars - 1, leaving one place for the closing zero.
  std::wstring fits(kRunCommandChars - 1 - (program.size() + 3), L'x');
  // One character too many is refused before any process is created, which the empty list of
  // creations shows.
  EXPECT_FALSE(RunProgram(program.c_str(), (fits + L"x").c_str(), false));
  EXPECT_TRUE(creations.empty());
  // Exactly full is fine; a program at a drive root starts from the root.
  ::SetCurrentDirectoryW(folder_.path().c_str());
  EXPECT_FALSE(RunProgram(program.c_str(), fits.c_str(), false));  // the capture does not start it
  ASSERT_EQ(creations.size(), 1u);
  EXPECT_EQ(creations[0].command.size(), kRunCommandChars - 1);
  EXPECT_EQ(creations[0].folder, L"C:\\");
  // The folder is put back although the start failed.
  EXPECT_EQ(CurrentFolder(), folder_.path());
}

TEST_F(RunListTest, OpenDocumentPassesTheFolderExceptForWebAddresses) {
  sysApi.ShellExecuteW = CaptureShellExecute;
  struct Case {
    const wchar_t* path;
    std::optional<std::wstring> directory;
  };
  // The folder is the path up to its last backslash, with the backslash kept for a drive root, and
  // a bare name gives none. Web addresses are recognised by their scheme in any case, even with a
  // backslash inside. "httpx:" is not such a scheme, so that path is cut like a file's.
  const Case cases[] = {
      {L"C:\\docs\\read me.txt", L"C:\\docs"}, {L"C:\\readme.txt", L"C:\\"},
      {L"readme.txt", std::nullopt},           {L"http://example.org/a\\b", std::nullopt},
      {L"HTTPS://Example.org/", std::nullopt}, {L"httpx://example.org\\x", L"httpx://example.org"},
  };
  for (const Case& c : cases) {
    shellCalls.clear();
    EXPECT_TRUE(OpenDocument(c.path));
    ASSERT_EQ(shellCalls.size(), 1u);
    EXPECT_EQ(shellCalls[0].verb, L"open");
    EXPECT_EQ(shellCalls[0].file, c.path);
    EXPECT_FALSE(shellCalls[0].hasParameters);
    EXPECT_EQ(shellCalls[0].directory, c.directory) << c.path;
    EXPECT_EQ(shellCalls[0].show, SW_SHOW);
  }
}

TEST_F(RunListTest, OpenDocumentStartsTheRegisteredProgramInTheDocumentsFolder) {
  RegistryCleanup registry;
  RegisterDocumentType(registry);
  std::wstring document = folder_ / L"docs\\notes.qfrl";
  MakeFolders(document);
  ASSERT_TRUE(qftest::WriteTestFile(document, "notes"));
  ASSERT_TRUE(OpenDocument(document.c_str()));
  // Opening a document does not wait for its program, so the log has to be polled. No grace time
  // is needed, as the test only looks for the one start.
  std::vector<Start> starts = WaitForLog(1, 0);
  ASSERT_EQ(starts.size(), 1u);
  // The shell builds this command line from the registered command, so only the document's path is
  // looked for in it.
  EXPECT_NE(starts[0].command.find(document), std::wstring::npos) << starts[0].command;
  EXPECT_EQ(starts[0].folder, folder_ / L"docs");
}

TEST_F(RunListTest, ScreenSaverGoesThroughRundll32ByFullPath) {
  Load({Record(u"savers\\fern.scr", FileFlags::ScreenSaver)});
  sysApi.CreateProcessW = CaptureCreateProcess;
  // InstallScreenSaver() takes the record from here and not from a run list.
  runControl.screenSaverRecord = RecordAt(0).p;
  InstallScreenSaver();
  ASSERT_EQ(creations.size(), 1u);
  // The path is the last part of the line and stands without quotes, unlike in the command lines
  // of programs.
  EXPECT_EQ(creations[0].command, L"\"" + SystemFolder() + L"\\rundll32.exe\" desk.cpl,InstallScreenSaver " +
                                      app_ + L"savers\\fern.scr");

  creations.clear();
  // Three reasons to start nothing follow: a result code other than 0, single-page mode, and no
  // screen saver record. Each is undone before the next is set, so that each refusal has a single
  // cause.
  runControl.resultCode = 5;
  EXPECT_FALSE(InstallScreenSaver());
  runControl.resultCode = 0;
  runControl.singlePageMode = true;
  EXPECT_FALSE(InstallScreenSaver());
  runControl.singlePageMode = false;
  runControl.screenSaverRecord = nullptr;
  EXPECT_FALSE(InstallScreenSaver());
  EXPECT_TRUE(creations.empty());
}

// ---- Deletions at the end ---------------------------------------------------------

TEST_F(RunListTest, DeleteTemporaryFilesOnlyForWhatThisRunInstalled) {
  qf::format::ComponentTreeModel tree;
  qf::format::AppendComponent(tree, 0, {qf::format::ComponentChosen, 0, 0, u"Chosen", u""});
  qf::format::AppendComponent(tree, 0, {0, 0, 0, u"Not chosen", u""});
  FileRecordModel chosen = Record(u"tmp\\chosen.dat", 0, ModeFlags::DeleteAtEnd);
  chosen.componentIndex = 1;
  FileRecordModel unchosen = Record(u"unchosen.dat", 0, ModeFlags::DeleteAtEnd);
  unchosen.componentIndex = 2;
  FileRecordModel other = Record(u"other.dat", 0, ModeFlags::DeleteAtEnd);
  // Replaces the system bit that Record() set, so the file belongs to another system only.
  other.fileFlags = kOtherSystem;
  Load({Record(u"always.dat", 0, ModeFlags::DeleteAtEnd), chosen, unchosen, other, Record(u"keep.dat", 0)},
       tree);
  for (const wchar_t* n : {L"always.dat", L"tmp\\chosen.dat", L"unchosen.dat", L"other.dat", L"keep.dat"})
    InstallDocument(n);

  // Tried first, while all the files are still there: always.dat is deleted in the normal run
  // below, so its survival here is due to the mode alone.
  runControl.singlePageMode = true;
  DeleteTemporaryFiles();
  EXPECT_TRUE(Exists(app_ + L"always.dat"));

  runControl.singlePageMode = false;
  DeleteTemporaryFiles();
  EXPECT_FALSE(Exists(app_ + L"always.dat"));
  // Of the five files only the two marked for deletion and installed by this run go. unchosen.dat
  // and other.dat carry the mark too, but may come from an earlier installation.
  EXPECT_FALSE(Exists(app_ + L"tmp\\chosen.dat"));
  EXPECT_TRUE(Exists(app_ + L"unchosen.dat"));
  EXPECT_TRUE(Exists(app_ + L"other.dat"));
  EXPECT_TRUE(Exists(app_ + L"keep.dat"));
  DeleteTemporaryFiles();  // nothing left to delete: no failure either
}

// ---- .NET Framework prerequisites ---------------------------------------------------

// The detection keys of the test machine, created for a test and removed after.
class DotNetKeys : public RegistryCleanup {
 public:
  static constexpr wchar_t kSetup[] = L"Software\\Microsoft\\NET Framework Setup";
  static constexpr wchar_t kPolicy[] = L"Software\\Microsoft\\.NETFramework";
  // The keys are owned only if neither of them was there before. Otherwise the destructor would
  // delete the registration of a real .NET Framework, so tests must ask machineHasThem() and skip
  // before they write anything.
  DotNetKeys() {
    present_ = KeyExists(HKEY_LOCAL_MACHINE, kSetup) || KeyExists(HKEY_LOCAL_MACHINE, kPolicy);
    if (present_) return;
    Own(HKEY_LOCAL_MACHINE, kSetup);
    Own(HKEY_LOCAL_MACHINE, kPolicy);
  }
  bool machineHasThem() const { return present_; }

 private:
  bool present_ = false;
};

TEST_F(RunListTest, DotNetDetectionFollowsTheRegistry) {
  DotNetKeys keys;
  if (keys.machineHasThem()) GTEST_SKIP() << "this machine has .NET Framework keys of its own";
  // Includes the numbers at both ends, 0 and 5, which stay undetected after the keys are written
  // as well.
  for (uint32_t v = 0; v <= 5; ++v) EXPECT_FALSE(IsDotNetInstalled(v)) << v;

  SetDword(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\NET Framework Setup\\NDP\\v2.0.50727", L"Install", 1);
  SetDword(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\NET Framework Setup\\NDP\\v3.0\\Setup",
           L"InstallSuccess", 0);
  SetString(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\NET Framework Setup\\NDP\\v1.1.4322", L"Install",
            L"1");
  // A key without its value is no installation.
  CreateKey(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\.NETFramework\\policy\\v1.0");
  // Indexed by version number: 1 is v1.0, 2 is v1.1, 3 is v2.0 and 4 is v3.0. What counts is that
  // the value exists, not its data or type: v3.0 is found with InstallSuccess at 0 and v1.1 with a
  // string in place of a number.
  const bool expected[] = {false, false, true, true, true, false};
  for (uint32_t v = 0; v <= 5; ++v) EXPECT_EQ(IsDotNetInstalled(v), expected[v]) << v;
}

TEST_F(RunListTest, PresentDotNetVersionIsNotInstalledAgain) {
  DotNetKeys keys;
  if (keys.machineHasThem()) GTEST_SKIP() << "this machine has .NET Framework keys of its own";
  SetDword(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\NET Framework Setup\\NDP\\v2.0.50727", L"Install", 1);
  const uint32_t run = FileFlags::RunPhase1 | FileFlags::RunWaitAndDelete;
  // Both are marked to be deleted after running. The 2.0 installer is not run because that version
  // is present, yet its file has to go like that of the 1.1 installer, which does run.
  Load({Record(u"dotnet20.exe", run, kDotNet20), Record(u"dotnet11.exe", run, kDotNet11)});
  InstallProgram(L"dotnet20.exe");
  InstallProgram(L"dotnet11.exe");
  // Also while a restart is pending: an installer that is not needed goes.
  runControl.restartState = RestartNeeded;
  RunPhase(Phase1, RunProgramsAndDocuments, true);
  // The pending restart does not hold back dotnet11.exe, since its record lacks the bit for
  // running after the restart.
  EXPECT_EQ(NamesStarted(ReadLog(), {L"dotnet20.exe", L"dotnet11.exe"}),
            (std::set<std::wstring>{L"dotnet11.exe"}));
  EXPECT_FALSE(Exists(app_ + L"dotnet20.exe"));
  EXPECT_FALSE(Exists(app_ + L"dotnet11.exe"));
}

TEST_F(RunListTest, NeedsResumeAfterRestartCases) {
  DotNetKeys keys;
  if (keys.machineHasThem()) GTEST_SKIP() << "this machine has .NET Framework keys of its own";
  SetDword(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\NET Framework Setup\\NDP\\v2.0.50727", L"Install", 1);
  qf::format::ComponentTreeModel tree;
  qf::format::AppendComponent(tree, 0, {0, 0, 0, u"Not chosen", u""});
  const uint32_t after = FileFlags::RunAfterRestart;
  auto unchosen = [](FileRecordModel r) {
    r.componentIndex = 1;
    return r;
  };
  auto otherSystem = [](FileRecordModel r) {
    // Swaps the system bit and leaves the run flags as they are, so that only the system differs
    // from the plain phase 3 case.
    r.fileFlags = (r.fileFlags & ~kThisSystem) | kOtherSystem;
    return r;
  };
  struct Case {
    const char* what;
    FileRecordModel record;
    bool expected;
  };
  // Phases 1 and 2 need a resume only with the restart bit and only if the prerequisite is still
  // absent; phases 3 and 4 need it without the bit. A record that this run did not install is no
  // reason to resume.
  const Case cases[] = {
      {"no run list", Record(u"a.exe", 0), false},
      {"phase 1 without the restart bit", Record(u"a.exe", FileFlags::RunPhase1), false},
      {"phase 1 after the restart", Record(u"a.exe", FileFlags::RunPhase1 | after), true},
      {"phase 2 after the restart, .NET present", Record(u"a.exe", FileFlags::RunPhase2 | after, kDotNet20),
       false},
      {"phase 2 after the restart, .NET absent", Record(u"a.exe", FileFlags::RunPhase2 | after, kDotNet11),
       true},
      {"phase 3", Record(u"a.exe", FileFlags::RunPhase3), true},
      {"phase 4 document", Record(u"a.txt", FileFlags::RunPhase4 | FileFlags::RunOpenDocument), true},
      {"phase 3, component not chosen", unchosen(Record(u"a.exe", FileFlags::RunPhase3)), false},
      {"phase 3, another system", otherSystem(Record(u"a.exe", FileFlags::RunPhase3)), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case loads a package of its own, so the one before is dropped first.
    ResetSetupPackageForTests();
    // The record in question comes second, so the answer cannot come from looking at the first
    // record alone.
    Load({Record(u"plain.dat", 0), c.record}, tree);
    EXPECT_EQ(NeedsResumeAfterRestart(), c.expected);
  }
}

// ---- Removing a previous version -----------------------------------------------------

class UninstallerTest : public RunListTest {
 protected:
  void SetUp() override {
    RunListTest::SetUp();
    // The product name is also the name of the key under kUninstallKey, so each of the three
    // languages gets a tag of its own.
    for (int i = 0; i < 3; ++i) product_[i] = qftest::UniqueTag(L"QuillfernRunList");
  }
  // Three languages; the third's table does not begin with the uninstaller.
  void LoadProducts(uint32_t headerFlags = 0) {
    std::vector<LanguageSpec> languages(3);
    for (int i = 0; i < 3; ++i) {
      languages[size_t(i)].productName = Text16(product_[i]);
      languages[size_t(i)].records = {UninstallerRecord(), Record(u"a.exe", 0)};
    }
    languages[2].records = {Record(u"a.exe", 0), UninstallerRecord()};
    LoadLanguages(languages, headerFlags);
  }
  // A copy of the recorder as the registered uninstaller of product i.
  std::wstring RegisterUninstaller(int i, HKEY root, const std::wstring& form = L"\"%\"") {
    // Each product has its own folder, such as "old1", so the folder in the log tells which
    // uninstaller ran.
    std::wstring exe = folder_ / (L"old" + std::to_wstring(i) + L"\\uninst.exe");
    MakeFolders(exe);
    // EXPECT and not ASSERT, because ASSERT can only be used in functions that return void.
    EXPECT_TRUE(::CopyFileW(Recorder().c_str(), exe.c_str(), FALSE));
    std::wstring value = form;
    // The form is the registered command with % for the path: "%" in quotes gives just the quoted
    // path, and text after it becomes arguments. The returned path is that of the copy, even when
    // the form makes the entry name a different file.
    value.replace(value.find(L'%'), 1, exe);
    registry_.Own(root, kUninstallKey + product_[i]);
    SetString(root, kUninstallKey + product_[i], L"UninstallString", value);
    return exe;
  }

  std::wstring product_[3];
  RegistryCleanup registry_;
};

TEST_F(UninstallerTest, OtherLanguagesAreRemovedInteractively) {
  LoadProducts();
  std::wstring second = RegisterUninstaller(1, HKEY_CURRENT_USER);
  std::wstring third = RegisterUninstaller(2, HKEY_CURRENT_USER);
  // Language 0 is the current one here. It is registered too, to show that
  // UninstallOtherLanguages() leaves it alone.
  std::wstring own = RegisterUninstaller(0, HKEY_CURRENT_USER);

  // The last language's table does not start with its uninstaller: it is
  // never started, and its answer is the result.
  EXPECT_FALSE(UninstallOtherLanguages());
  std::vector<Start> starts = ReadLog();
  ASSERT_EQ(starts.size(), 1u);
  // /X alone lets the uninstaller ask the user. /S is added for the current language and, further
  // down, for the other languages in a silent install.
  EXPECT_EQ(starts[0].command, L"\"" + second + L"\" /X");
  EXPECT_EQ(starts[0].folder, folder_ / L"old1");
  EXPECT_FALSE(Exists(second));  // the uninstaller's own file goes once it has ended
  EXPECT_TRUE(Exists(third));
  EXPECT_TRUE(Exists(own));

  ClearLog();
  UninstallCurrentLanguage();
  starts = ReadLog();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].command, L"\"" + own + L"\" /X /S");
  EXPECT_FALSE(Exists(own));

  // A silent install has nobody to answer the other uninstaller's question.
  ClearLog();
  // The first copy was deleted after it ran, so product 1 has to be registered anew.
  second = RegisterUninstaller(1, HKEY_CURRENT_USER);
  runControl.silentMode = true;
  UninstallOtherLanguages();
  starts = ReadLog();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].command, L"\"" + second + L"\" /X /S");
}

// An uninstaller that did not remove its installation (the user said No, a
// damaged log, a file in use, items left for the restart) keeps its file,
// or that installation could not be removed later.
TEST_F(UninstallerTest, OnlyASuccessfulUninstallerLosesItsFile) {
  LoadProducts();
  for (const wchar_t* code : {L"1", L"2", L"3", L"4", L"-1", L"0"}) {
    SCOPED_TRACE(std::string(code, code + wcslen(code)));
    ::SetEnvironmentVariableW(L"QF_RECORDER_EXIT", code);
    ClearLog();
    std::wstring exe = RegisterUninstaller(1, HKEY_CURRENT_USER);
    // The result says that the uninstaller was started, not that it succeeded, so it is true for
    // each of the exit codes. Only the file on disk shows the difference.
    EXPECT_TRUE(RunRegisteredUninstaller(1, true));
    EXPECT_EQ(ReadLog().size(), 1u);
    EXPECT_EQ(Exists(exe), std::wstring(code) != L"0");
  }
}

TEST_F(UninstallerTest, WhereTheUninstallerIsFound) {
  LoadProducts();
  // root and form describe the entry that is registered; strippedMachineKey adds a machine key
  // without an UninstallString beside it.
  struct Case {
    const char* what;
    HKEY root;
    const wchar_t* form;
    bool strippedMachineKey;
    bool expected;
  };
  const Case cases[] = {
      {"user entry", HKEY_CURRENT_USER, L"\"%\"", false, true},
      {"machine entry", HKEY_LOCAL_MACHINE, L"\"%\"", false, true},
      {"without quotes", HKEY_CURRENT_USER, L"%", false, true},
      // The finishing step strips the machine key when it registers for the user.
      {"user entry beside a stripped machine key", HKEY_CURRENT_USER, L"\"%\"", true, true},
      {"with arguments", HKEY_CURRENT_USER, L"\"%\" /Q", false, false},
      {"a file that is not there", HKEY_CURRENT_USER, L"\"%.missing\"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearLog();
    if (c.strippedMachineKey) {
      registry_.Own(HKEY_LOCAL_MACHINE, kUninstallKey + product_[1]);
      CreateKey(HKEY_LOCAL_MACHINE, kUninstallKey + product_[1]);
    }
    std::wstring exe = RegisterUninstaller(1, c.root, c.form);
    EXPECT_EQ(RunRegisteredUninstaller(1, false), c.expected);
    EXPECT_EQ(ReadLog().size(), c.expected ? 1u : 0u);
    // The recorder ends with 0 here, so a started uninstaller loses its file, while one that was
    // refused keeps it.
    EXPECT_EQ(Exists(exe), !c.expected);
    ::RegDeleteTreeW(c.root, (kUninstallKey + product_[1]).c_str());
    ::RegDeleteKeyW(c.root, (kUninstallKey + product_[1]).c_str());
    ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, (kUninstallKey + product_[1]).c_str());
  }

  // The machine's entry comes first.
  std::wstring user = RegisterUninstaller(0, HKEY_CURRENT_USER);
  std::wstring machine = RegisterUninstaller(0, HKEY_LOCAL_MACHINE, L"\"%.exe\"");
  ::CopyFileW(Recorder().c_str(), (machine + L".exe").c_str(), FALSE);
  ClearLog();
  EXPECT_TRUE(RunRegisteredUninstaller(0, true));
  EXPECT_FALSE(Exists(machine + L".exe"));
  EXPECT_TRUE(Exists(user));
}

TEST_F(UninstallerTest, UnsafeOrMissingEntriesStartNothing) {
  LoadProducts();
  // A bare name would be looked up from the current folder.
  std::wstring planted = folder_ / L"uninst.exe";
  ASSERT_TRUE(::CopyFileW(Recorder().c_str(), planted.c_str(), FALSE));
  ::SetCurrentDirectoryW(folder_.path().c_str());
  registry_.Own(HKEY_CURRENT_USER, kUninstallKey + product_[1]);
  // The recorder lies under this name in the current folder, so a lookup by bare name would find
  // and start it, and its line in the log would give that away.
  SetString(HKEY_CURRENT_USER, kUninstallKey + product_[1], L"UninstallString", L"\"uninst.exe\"");
  EXPECT_FALSE(RunRegisteredUninstaller(1, true));
  // Nothing registered, a language that does not exist, the table without
  // the uninstaller first.
  EXPECT_FALSE(RunRegisteredUninstaller(0, true));
  // The package has languages 0 to 2, so 7 lies outside the list.
  EXPECT_FALSE(RunRegisteredUninstaller(7, true));
  RegisterUninstaller(2, HKEY_CURRENT_USER);
  EXPECT_FALSE(RunRegisteredUninstaller(2, true));
  // Nothing in single-page mode.
  RegisterUninstaller(0, HKEY_CURRENT_USER);
  // Makes language 0 one of the others, with a valid entry, so that without the mode
  // UninstallOtherLanguages() would have an uninstaller to start.
  runControl.currentLanguage = 1;
  runControl.singlePageMode = true;
  EXPECT_FALSE(UninstallOtherLanguages());
  UninstallCurrentLanguage();
  // Checked once for all the calls above: none of them may have left a line.
  EXPECT_TRUE(ReadLog().empty());
  EXPECT_TRUE(Exists(planted));
}

TEST_F(UninstallerTest, EmptyProductNameHasNoUninstaller) {
  std::vector<LanguageSpec> languages(1);
  // The registry path is kUninstallKey followed by the product name, so without a name it would be
  // the parent key of all products.
  languages[0].productName = u"";
  languages[0].records = {UninstallerRecord()};
  LoadLanguages(languages);
  EXPECT_FALSE(RunRegisteredUninstaller(0, true));
}

// ---- The required file ------------------------------------------------------------

TEST_F(RunListTest, RequiredFileWithVariablesAndWildcards) {
  LoadLanguages({LanguageSpec{}}, 0, u"#InstallDir#\\lib\\need*.dll");
  EXPECT_FALSE(RequiredFileExists());
  // A failed test leaves the mark unset, so the file can still be supplied and looked for again.
  EXPECT_FALSE(requiredFileState.requiredFileChecked);
  InstallDocument(L"lib\\needed.dll");
  EXPECT_TRUE(RequiredFileExists());
  EXPECT_TRUE(requiredFileState.requiredFileChecked);
  // Passed once, it is not tested again until the folder page clears the mark.
  ::DeleteFileW((app_ + L"lib\\needed.dll").c_str());
  EXPECT_TRUE(RequiredFileExists());
  // Does what the folder page does, after which the deleted file is noticed.
  requiredFileState.requiredFileChecked = false;
  EXPECT_FALSE(RequiredFileExists());
}

TEST_F(RunListTest, RequiredFileAbsentOrEmptyIsNoRequirement) {
  for (std::optional<std::u16string> required :
       {std::optional<std::u16string>{}, std::optional<std::u16string>{u""}}) {
    ResetSetupPackageForTests();
    // A mark left by the first round must not answer for the second.
    ResetRunListState();
    LoadLanguages({LanguageSpec{}}, 0, required);
    EXPECT_TRUE(RequiredFileExists());
  }
}

TEST_F(RunListTest, RequiredFileThatDoesNotFitIsMissing) {
  // This first load is only there to set app_, from which the length of the name is worked out.
  LoadLanguages({LanguageSpec{}});
  // The path cut to a path buffer names a file that exists; the whole path does not.
  size_t cutLength = MAX_PATH - 1 - app_.size();
  // Fills the path to 259 characters, the most that a MAX_PATH buffer holds beside its closing
  // zero. If app_ has 40 characters, the name gets 219.
  std::wstring cut = app_ + std::wstring(cutLength, L'a');
  ASSERT_EQ(cut.size(), size_t(MAX_PATH - 1));
  HANDLE f = ::CreateFileW(cut.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) GTEST_SKIP() << "the file system takes no name this long";
  CloseHandle(f);
  ResetSetupPackageForTests();
  // The required file has the same name with 20 more letters. Cut to the buffer it would become
  // the file just created and seem present. The package is loaded again because the required file
  // is part of its header.
  LoadLanguages({LanguageSpec{}}, 0, u"#InstallDir#\\" + std::u16string(cutLength + 20, u'a'));
  EXPECT_FALSE(RequiredFileExists());
  ::DeleteFileW(cut.c_str());
}

}  // namespace
