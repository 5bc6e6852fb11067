// Component registration under Wine: the test COM server registered through
// regsvr32 and in this process, by install state; registrations stored for
// the next restart under RunOnce with the shared name counter; type
// libraries made by the test with the automation library; registry scripts
// through the registry editor; the system tools found by full path only.
#include "services/register.h"

#include <gtest/gtest.h>
#include <oleauto.h>
#include <windows.h>

#include <string>

#include "services/runonce.h"
#include "services/systools.h"
#include "engine/extract.h"
#include "setup/services/register_fixture.h"
#include "setup/app/setup_runner.h"
#include "setup/base/wine_fixtures.h"
#include "support/runtime_state.h"

namespace {

using qftest::RunOnceValuesWith;
using qftest::ServerRegistration;
namespace ModeFlags = qf::format::ModeFlags;

// Takes the bytes as UTF-16 without conversion. The length comes from the byte count, so the log
// needs no terminator, and an odd last byte is dropped.
std::wstring ReadLog(const std::wstring& path) {
  std::vector<uint8_t> bytes = qftest::ReadWholeFile(path);
  return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
}

std::wstring CurrentFolder() {
  wchar_t path[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, path);
  return path;
}

class Registration : public testing::Test {
 protected:
  void SetUp() override {
    ResetRuntimeForTests();
    qftest::UseWorkBuffers();
    runControl.isNT = true;
    // Initializes COM on this thread for the servers and type libraries handled in this process.
    // CoUninitialize in TearDown is its counterpart.
    CoInitialize(nullptr);
    server_ = folder_ / L"server.dll";
    // The server's record is kept under its full path, so a copy in the test's own folder keeps
    // its registration apart from those of other copies.
    ASSERT_TRUE(CopyFileW(qftest::WinePath(QF_COMSERVER_V1).c_str(), server_.c_str(), FALSE));
    // SelfRegister is given no path: it works on the destination in the work buffer, so a test
    // that uses another server must set this again first.
    qftest::SetDestination(server_);
    toolLog_ = folder_ / L"tool.log";
    SetEnvironmentVariableW(L"QF_TOOL_LOG", toolLog_.c_str());
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"QF_TOOL_LOG", nullptr);
    // Matches on the test folder's path inside the command, so RunOnce values that belong to
    // others stay.
    qftest::DeleteRunOnceValuesWith(HKEY_LOCAL_MACHINE, folder_.path());
    qftest::DeleteRunOnceValuesWith(HKEY_CURRENT_USER, folder_.path());
    for (const std::wstring& path : {server_, folder_ / L"crash.dll"}) qftest::ForgetServerRegistration(path);
    if (!plantedTool_.empty()) DeleteFileW(plantedTool_.c_str());
    CoUninitialize();
    ResetRuntimeForTests();
  }

  // Puts the tool stand-in at path, removed after the test.
  void Plant(const std::wstring& path) {
    ASSERT_TRUE(CopyFileW(qftest::WinePath(QF_TOOL_STUB).c_str(), path.c_str(), FALSE));
    // Set after the copy succeeded, so a failed copy leaves nothing to delete. There is room for
    // one path: a second Plant in the same test would leave the first file behind.
    plantedTool_ = path;
  }

  qftest::FreshFolder folder_{L"register"};
  std::wstring server_, toolLog_, plantedTool_;
};

// ---- The tools ----------------------------------------------------------------------

TEST(SystemTools, FoundInTheSystemFolderThenTheWindowsFolderOnly) {
  // Repeats the expected search order, system folder before Windows folder, because the place of
  // the registry editor depends on the installation.
  auto expectedPath = [](const std::wstring& file) {
    for (const std::wstring& folder : {qftest::SystemFolder(), qftest::WindowsFolder()}) {
      std::wstring path = folder + L"\\" + file;
      if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return path;
    }
    return std::wstring();
  };
  // Names with a path or drive part must be refused even where they would lead to a real tool:
  // seen from the system folder, ..\regedit could reach the Windows folder's own copy.
  struct Case {
    const wchar_t* name;
    std::wstring expected;
  } cases[] = {
      {L"regsvr32", qftest::SystemFolder() + L"\\regsvr32.exe"},
      {L"regedit", expectedPath(L"regedit.exe")},
      {L"rundll32.exe", qftest::SystemFolder() + L"\\rundll32.exe"},
      {L"msiexec", qftest::SystemFolder() + L"\\msiexec.exe"},
      {L"nosuchtool", L""},
      {L"drivers", L""},  // a folder of the system folder, not a tool
      {L"..\\regedit", L""},
      {L"system32\\regsvr32", L""},
      {L"C:regsvr32", L""},
      {L"", L""},
  };
  // cases[1] is regedit. With an empty expectation the loop would accept a failed search for it.
  ASSERT_FALSE(cases[1].expected.empty()) << "Wine has a registry editor";
  for (const Case& c : cases) {
    // Starts out non-empty, so the cases that expect failure also check that the buffer is
    // cleared.
    wchar_t buffer[MAX_PATH] = L"x";
    EXPECT_EQ(FindSystemTool(buffer, c.name), !c.expected.empty()) << c.name;
    EXPECT_EQ(std::wstring(buffer), c.expected) << c.name;
  }
}

TEST(SystemTools, CommandLinesQuoteEveryPath) {
  std::wstring tool = L"\"" + qftest::SystemFolder() + L"\\regsvr32.exe\"";
  wchar_t command[kToolCommandChars];
  // The blank in the folder name would split the path into two arguments if it were not quoted.
  ASSERT_TRUE(FormatToolCommand(command, kToolCommandChars, L"regsvr32", L"/u /s", L"C:\\A Folder\\x.dll"));
  EXPECT_EQ(std::wstring(command), tool + L" /u /s \"C:\\A Folder\\x.dll\"");
  // Empty options and a null path add nothing, not even a blank or a pair of quotes.
  ASSERT_TRUE(FormatToolCommand(command, kToolCommandChars, L"regsvr32", L"", nullptr));
  EXPECT_EQ(std::wstring(command), tool);
  // One character short of the terminator.
  size_t full = tool.size() + 5 + 1;
  // A blank, two quotes and xy are five characters, and the terminator is the sixth, so full is
  // the smallest buffer that fits.
  EXPECT_TRUE(FormatToolCommand(command, full, L"regsvr32", nullptr, L"xy"));
  EXPECT_FALSE(FormatToolCommand(command, full - 1, L"regsvr32", nullptr, L"xy"));
  // After a failure the buffer holds an empty string and not a command cut short.
  EXPECT_EQ(command[0], 0);
  EXPECT_FALSE(FormatToolCommand(command, kToolCommandChars, L"nosuchtool", L"/s", L"x"));
  EXPECT_EQ(command[0], 0);
}

// ---- COM servers ----------------------------------------------------------------

TEST_F(Registration, ThroughRegsvr32ByItsFullPathNotAPlantedOne) {
  // With this flag set registration goes through regsvr32. The in-process test below leaves the
  // flag as the reset made it.
  runControl.isVistaOrLater = true;
  // A regsvr32.exe in the current folder would be started by the bare name.
  qftest::FreshFolder planted(L"planted");
  Plant(planted / L"regsvr32.exe");
  SetCurrentDirectoryW(planted.path().c_str());

  SelfRegister(true);
  EXPECT_EQ(ServerRegistration(server_), L"v1");
  SelfRegister(false);
  EXPECT_EQ(ServerRegistration(server_), L"");
  EXPECT_EQ(GetFileAttributesW(toolLog_.c_str()), INVALID_FILE_ATTRIBUTES) << ReadLog(toolLog_);
}

TEST_F(Registration, InThisProcessWithTheFolderOfTheServerCurrent) {
  qftest::FreshFolder spaced(L"a folder");
  std::wstring server = spaced / L"server.dll";
  ASSERT_TRUE(CopyFileW(server_.c_str(), server.c_str(), FALSE));
  qftest::SetDestination(server);
  std::wstring before = CurrentFolder();
  // Gives a known starting point. SetErrorMode returns the previous mode, so the 0 expected below
  // means that the registration put back whatever it changed.
  SetErrorMode(0);

  SelfRegister(true);
  EXPECT_EQ(ServerRegistration(server), L"v1");
  EXPECT_EQ(qftest::ServerRegistrationFolder(server), spaced.path());
  // The current folder belongs to the whole process, so a change left in place would affect later
  // relative paths.
  EXPECT_EQ(CurrentFolder(), before);
  EXPECT_EQ(SetErrorMode(0), 0u);
  SelfRegister(false);
  EXPECT_EQ(ServerRegistration(server), L"");
  // TearDown forgets just server.dll and crash.dll in folder_, so this path is cleaned up here.
  qftest::ForgetServerRegistration(server);
}

TEST_F(Registration, AFaultInTheServerIsCaught) {
  // The bytes are the same as those of server_; it is the file name that makes the test server
  // fault.
  std::wstring crash = folder_ / L"crash.dll";
  ASSERT_TRUE(CopyFileW(server_.c_str(), crash.c_str(), FALSE));
  qftest::SetDestination(crash);
  std::wstring before = CurrentFolder();
  SetErrorMode(0);

  SelfRegister(true);  // faults right after recording the call
  // The record is written before the fault, so it shows that the server was really entered.
  EXPECT_EQ(ServerRegistration(crash), L"v1");
  // The fault cuts the registration short, yet the folder and the error mode must be restored as
  // after a normal return.
  EXPECT_EQ(CurrentFolder(), before);
  EXPECT_EQ(SetErrorMode(0), 0u);
  // The process goes on normally, and a second fault is caught as well.
  SelfRegister(true);
  SelfRegister(false);
  EXPECT_EQ(ServerRegistration(crash), L"");
}

TEST_F(Registration, ComServersAreRegisteredInTheStatesThatCallForIt) {
  struct Case {
    uint16_t state;
    bool registered;
  } cases[] = {{StateUpdated, true}, {StateInstalled, true},      {StateUnchanged, true},
               {0, false},           {StateReplaceFailed, false}, {StateDeferred, false}};
  // The flag switches between regsvr32 and registration in this process; the rule about states
  // must hold for both.
  for (bool vista : {false, true}) {
    runControl.isVistaOrLater = vista;
    for (const Case& c : cases) {
      qftest::RegistrationRecord r(ModeFlags::RegisterComServer, c.state);
      // True is expected for the states without registration too: having nothing to do is not a
      // failure.
      EXPECT_TRUE(qftest::RegisterByState(r.record, nullptr));
      EXPECT_EQ(ServerRegistration(server_), c.registered ? L"v1" : L"") << c.state << " " << vista;
      // Otherwise a v1 left from one case would show up in the next, which may expect no
      // registration.
      qftest::ForgetServerRegistration(server_);
    }
  }
}

TEST_F(Registration, AServerReplacedAtRestartIsRegisteredThenAndUnregisteredNow) {
  SelfRegister(true);
  ASSERT_EQ(ServerRegistration(server_), L"v1");
  std::wstring pending = folder_ / L"server.$$A";
  ASSERT_TRUE(CopyFileW(qftest::WinePath(QF_COMSERVER_V2).c_str(), pending.c_str(), FALSE));

  qftest::RegistrationRecord r(ModeFlags::RegisterComServer, StateAtRestart);
  EXPECT_TRUE(qftest::RegisterByState(r.record, pending.c_str()));
  auto values = RunOnceValuesWith(HKEY_LOCAL_MACHINE, folder_.path());
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values.begin()->first.substr(0, 8), L"QFLaunch");
  // The command names the destination, not the waiting file: by the time RunOnce commands run, the
  // replacement has been moved there.
  EXPECT_EQ(values.begin()->second,
            L"\"" + qftest::SystemFolder() + L"\\regsvr32.exe\" /s \"" + server_ + L"\"");
  EXPECT_EQ(ServerRegistration(server_), L"") << "the old server is unregistered at once";
  EXPECT_EQ(ServerRegistration(pending), L"");
}

// ---- RunOnce values ---------------------------------------------------------------

TEST_F(Registration, RunOnceNamesComeFromOneCounterAndSkipNamesInUse) {
  // QFLaunch000 may be in use already: from an earlier run, or made here.
  HKEY key;
  // Opens the key or creates it, since a fresh Wine prefix may not have it yet.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, qftest::RunOnceKeyName(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // With null for type, data and size the call merely asks whether the value exists. One that does
  // is left alone, as it may belong to an earlier run.
  bool madeFirst = RegQueryValueExW(key, L"QFLaunch000", nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS;
  // Contains the test folder's path, so TearDown finds this value as well if the test stops early.
  std::wstring placeholder = L"\"" + folder_.path() + L"\\placeholder.exe\"";
  if (madeFirst)
    RegSetValueExW(key, L"QFLaunch000", 0, REG_SZ, reinterpret_cast<const BYTE*>(placeholder.c_str()),
                   DWORD((placeholder.size() + 1) * 2));
  RegCloseKey(key);

  std::wstring first = L"\"" + folder_.path() + L"\\first.exe\" /B1";
  std::wstring second = L"\"" + folder_.path() + L"\\second.exe\"";
  wchar_t name1[16], name2[16];
  EXPECT_EQ(AddRunOnceCommand(first.c_str(), name1), RunOnceStored);
  EXPECT_EQ(AddRunOnceCommand(second.c_str(), name2), RunOnceStored);
  EXPECT_NE(std::wstring(name1), L"QFLaunch000");
  // The numbers have leading zeros, so comparing as text gives counter order: QFLaunch009 comes
  // before QFLaunch010.
  EXPECT_LT(std::wstring(name1), std::wstring(name2));
  EXPECT_EQ(RunOnceValuesWith(HKEY_LOCAL_MACHINE, L"first.exe"),
            (std::map<std::wstring, std::wstring>{{name1, first}}));
  EXPECT_EQ(RunOnceValuesWith(HKEY_LOCAL_MACHINE, L"second.exe"),
            (std::map<std::wstring, std::wstring>{{name2, second}}));

  // The counter stops at 100 names: nothing is stored, and registering a
  // server for the restart gives up without touching the old one.
  runOnceState.nextNumber = kRunOnceNames;
  wchar_t none[16] = L"x";
  EXPECT_EQ(AddRunOnceCommand(first.c_str(), none), RunOnceNoName);
  EXPECT_EQ(none[0], 0);
  SelfRegister(true);
  qftest::RegistrationRecord r(ModeFlags::RegisterComServer, StateAtRestart);
  // Running out of names still returns true, whereas a refused key or value makes the same call
  // return false in the test below.
  EXPECT_TRUE(qftest::RegisterByState(r.record, nullptr));
  EXPECT_EQ(ServerRegistration(server_), L"v1");
  // The two commands stored above, plus the placeholder if it was made here; a third command would
  // mean that the restart registration got through.
  EXPECT_EQ(RunOnceValuesWith(HKEY_LOCAL_MACHINE, folder_.path()).size(), 2u + (madeFirst ? 1 : 0));
  if (madeFirst) qftest::DeleteRunOnceValuesWith(HKEY_LOCAL_MACHINE, placeholder);
}

// Fault injection for the RunOnce key.
LSTATUS WINAPI MachineKeyRefused(HKEY root, LPCWSTR subKey, DWORD reserved, LPWSTR className, DWORD options,
                                 REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY key,
                                 LPDWORD disposition) {
  // Refuses one root and passes the others to the real function, so that falling back to the
  // user's key can succeed.
  if (root == HKEY_LOCAL_MACHINE) return ERROR_ACCESS_DENIED;
  return RegCreateKeyExW(root, subKey, reserved, className, options, access, security, key, disposition);
}
LSTATUS WINAPI EveryKeyRefused(HKEY, LPCWSTR, DWORD, LPWSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES, PHKEY,
                               LPDWORD) {
  return ERROR_ACCESS_DENIED;
}
// Here the key opens normally and the failure comes at the write, a separate path through the code
// under test.
LSTATUS WINAPI WriteRefused(HKEY, LPCWSTR, DWORD, DWORD, const BYTE*, DWORD) {
  return ERROR_ACCESS_DENIED;
}

TEST_F(Registration, ARestartRegistrationThatCannotBeStoredFails) {
  qftest::SysApiGuard guard;
  struct Case {
    const char* what;
    decltype(sysApi.RegCreateKeyExW) createKey;
    decltype(sysApi.RegSetValueExW) setValue;
    bool stored;
    // The root that ends up with the value, null when it is stored nowhere.
    HKEY where;
  } cases[] = {
      {"the machine's key refused: the user's", MachineKeyRefused, ::RegSetValueExW, true, HKEY_CURRENT_USER},
      {"both keys refused", EveryKeyRefused, ::RegSetValueExW, false, nullptr},
      {"the value refused", ::RegCreateKeyExW, WriteRefused, false, nullptr},
  };
  for (const Case& c : cases) {
    // The real function is back before the old server is registered, so the fault meets the
    // restart registration alone. Each case thus starts with v1 in place.
    sysApi.RegCreateKeyExW = ::RegCreateKeyExW;
    SelfRegister(true);
    sysApi.RegCreateKeyExW = c.createKey;
    sysApi.RegSetValueExW = c.setValue;
    qftest::RegistrationRecord r(ModeFlags::RegisterComServer, StateAtRestart);
    EXPECT_EQ(qftest::RegisterByState(r.record, nullptr), c.stored) << c.what;
    // Put back right after the call, so the next turn's preparation does not run with the failing
    // write.
    sysApi.RegSetValueExW = ::RegSetValueExW;
    EXPECT_EQ(RunOnceValuesWith(HKEY_CURRENT_USER, folder_.path()).size(),
              c.where == HKEY_CURRENT_USER ? 1u : 0u)
        << c.what;
    EXPECT_TRUE(RunOnceValuesWith(HKEY_LOCAL_MACHINE, folder_.path()).empty()) << c.what;
    // Only a stored registration unregisters the old server.
    EXPECT_EQ(ServerRegistration(server_), c.stored ? L"" : L"v1") << c.what;
    // The next case counts the values under the user's key and must start from none.
    qftest::DeleteRunOnceValuesWith(HKEY_CURRENT_USER, folder_.path());
  }
}

// ---- Type libraries -----------------------------------------------------------------

class TypeLibrary : public Registration {
 protected:
  void SetUp() override {
    Registration::SetUp();
    // A new identity for each test keeps its registration apart from other libraries and from what
    // an earlier run left.
    ASSERT_EQ(CoCreateGuid(&guid_), S_OK);
    wchar_t text[64];
    StringFromGUID2(guid_, text, 64);
    key_ = std::wstring(L"TypeLib\\") + text;
  }
  void TearDown() override {
    // Version 1.0, locale 0 and SYS_WIN32 must match what MakeTypeLibrary writes. This comes
    // before the base TearDown, which ends the use of COM.
    UnRegisterTypeLib(guid_, 1, 0, 0, SYS_WIN32);
    RegDeleteTreeW(HKEY_CLASSES_ROOT, key_.c_str());
    Registration::TearDown();
  }

  // Writes a type library of version 1.0 with the test's identity.
  void MakeTypeLibrary(const std::wstring& path) {
    ICreateTypeLib2* library = nullptr;
    ASSERT_EQ(CreateTypeLib2(SYS_WIN32, path.c_str(), &library), S_OK);
    library->SetGuid(guid_);
    library->SetName(const_cast<LPOLESTR>(L"QuillfernTestLibrary"));
    library->SetVersion(1, 0);
    library->SetLcid(0);
    EXPECT_EQ(library->SaveAllChanges(), S_OK);
    // The file is written by SaveAllChanges; releasing the object then lets go of it before the
    // code under test loads it.
    library->Release();
  }

  // The file the registration names, or empty when it is not registered.
  std::wstring RegisteredFile() {
    wchar_t data[MAX_PATH] = {};
    DWORD bytes = sizeof(data) - sizeof(wchar_t);
    // Below the library's identity the key goes by version, locale and platform, here 1.0, 0 and
    // win32.
    if (RegGetValueW(HKEY_CLASSES_ROOT, (key_ + L"\\1.0\\0\\win32").c_str(), nullptr, RRF_RT_REG_SZ, nullptr,
                     data, &bytes) != ERROR_SUCCESS)
      return L"";
    // Wine notes the path in its long form.
    std::wstring file = data;
    // rfind with position 0 tests for a prefix. The prefix is four characters long, so
    // \\?\C:\x.tlb becomes C:\x.tlb.
    return file.rfind(L"\\\\?\\", 0) == 0 ? file.substr(4) : file;
  }

  GUID guid_;
  std::wstring key_;
};

TEST_F(TypeLibrary, RegisteredThroughTheAutomationLibrary) {
  std::wstring library = folder_ / L"library.tlb";
  MakeTypeLibrary(library);
  qftest::SetDestination(library);
  qftest::RegistrationRecord r(ModeFlags::RegisterTypeLibrary, StateInstalled);
  EXPECT_TRUE(qftest::RegisterByState(r.record, nullptr));
  EXPECT_EQ(RegisteredFile(), library);
}

TEST_F(TypeLibrary, AtRestartTheWaitingFileIsTriedFirst) {
  std::wstring library = folder_ / L"library.tlb", pending = folder_ / L"library.$$A";
  // The destination cannot be registered, so success has to come from the waiting file.
  ASSERT_TRUE(qftest::WriteTestFile(library, "not a type library"));
  MakeTypeLibrary(pending);
  qftest::SetDestination(library);
  qftest::RegistrationRecord r(ModeFlags::RegisterTypeLibrary, StateAtRestart);
  EXPECT_TRUE(qftest::RegisterByState(r.record, pending.c_str()));
  EXPECT_EQ(RegisteredFile(), pending);
  // A type library registered at once leaves nothing to do at the restart, even though the
  // record's state is StateAtRestart.
  EXPECT_TRUE(RunOnceValuesWith(HKEY_LOCAL_MACHINE, folder_.path()).empty());
}

TEST_F(TypeLibrary, WhatTheAutomationLibraryRefusesGoesToTheRegistrationTool) {
  std::wstring library = folder_ / L"library.tlb", pending = folder_ / L"library.$$A";
  ASSERT_TRUE(qftest::WriteTestFile(library, "not a type library"));
  ASSERT_TRUE(qftest::WriteTestFile(pending, "not one either"));
  qftest::SetDestination(library);
  std::wstring tool = qftest::WindowsFolder() + L"\\regtlib.exe";
  ASSERT_EQ(GetFileAttributesW((qftest::SystemFolder() + L"\\regtlib.exe").c_str()), INVALID_FILE_ATTRIBUTES);

  // Without the tool nothing can be done, now or at the restart.
  for (uint16_t state : {StateInstalled, StateAtRestart}) {
    qftest::RegistrationRecord r(ModeFlags::RegisterTypeLibrary, state);
    EXPECT_TRUE(qftest::RegisterByState(r.record, pending.c_str())) << state;
  }
  EXPECT_EQ(GetFileAttributesW(toolLog_.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(RunOnceValuesWith(HKEY_LOCAL_MACHINE, folder_.path()).empty());

  // With the tool in the Windows folder: run now and waited for, with the
  // destination (not the waiting file).
  Plant(tool);
  std::wstring command = L"\"" + tool + L"\" -q \"" + library + L"\"";
  qftest::RegistrationRecord now(ModeFlags::RegisterTypeLibrary, StateUpdated);
  EXPECT_TRUE(qftest::RegisterByState(now.record, pending.c_str()));
  // Reading the log straight after the call works because the tool has been waited for. The whole
  // text is compared, so a second run would show as a second line.
  EXPECT_EQ(ReadLog(toolLog_), command + L"\n");
  // ... or stored for the restart.
  qftest::RegistrationRecord later(ModeFlags::RegisterTypeLibrary, StateAtRestart);
  EXPECT_TRUE(qftest::RegisterByState(later.record, pending.c_str()));
  auto values = RunOnceValuesWith(HKEY_LOCAL_MACHINE, folder_.path());
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values.begin()->second, command);
  EXPECT_EQ(RegisteredFile(), L"");
}

// ---- Registry scripts -----------------------------------------------------------

TEST_F(Registration, RegistryScriptsRunThroughTheRegistryEditor) {
  qftest::FreshRegistryKey target(L"script");
  auto script = [&](const std::wstring& path, const char* value) {
    // Narrowed because a REGEDIT4 script is an ANSI file; the key name must therefore stay within
    // ASCII.
    std::string key(target.subKey().begin(), target.subKey().end());
    ASSERT_TRUE(qftest::WriteTestFile(
        path, "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\" + key + "]\r\n\"Value\"=\"" + value + "\"\r\n\r\n"));
  };
  std::wstring file = folder_ / L"settings.reg", pending = folder_ / L"settings.$$A";
  script(file, "installed");
  script(pending, "waiting");
  qftest::SetDestination(file);
  struct Case {
    // One case sets the script and type library flags together, and the script is expected to be
    // the one that runs.
    uint32_t kind;
    uint16_t state;
    const wchar_t* expected;
  } cases[] = {
      {ModeFlags::RegisterRegistryScript, StateInstalled, L"installed"},
      {ModeFlags::RegisterRegistryScript | ModeFlags::RegisterTypeLibrary, StateUpdated, L"installed"},
      {ModeFlags::RegisterRegistryScript, StateUnchanged, L"installed"},
      {ModeFlags::RegisterRegistryScript, StateAtRestart, L"waiting"},
  };
  for (const Case& c : cases) {
    // Removes the previous turn's value, so an "installed" left over cannot pass for the result of
    // this turn.
    RegDeleteValueW(target.key(), L"Value");
    qftest::RegistrationRecord r(c.kind, c.state);
    EXPECT_TRUE(qftest::RegisterByState(r.record, pending.c_str()));
    wchar_t data[64] = {};
    DWORD bytes = sizeof(data) - 2;
    EXPECT_EQ(RegGetValueW(target.key(), nullptr, L"Value", RRF_RT_REG_SZ, nullptr, data, &bytes),
              ERROR_SUCCESS);
    // At restart state the waiting script is expected, since the destination still holds the old
    // file. It is applied at once, which is why no RunOnce value is expected afterwards.
    EXPECT_EQ(std::wstring(data), c.expected) << c.kind << " " << c.state;
  }
  EXPECT_TRUE(RunOnceValuesWith(HKEY_LOCAL_MACHINE, folder_.path()).empty());
}

}  // namespace
