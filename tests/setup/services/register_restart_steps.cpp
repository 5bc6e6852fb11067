// The two halves of registering a COM server at the next restart, run by
// register_restart.sh in a Wine prefix of their own with "wineboot -r" in
// between. Before: version 1 of the server is registered at the
// destination, version 2 waits under its temporary name to replace it at the
// restart, and its registration is stored for then. After: version 2 stands
// at the destination and is the one registered, and the RunOnce value is
// gone.
#include <gtest/gtest.h>
#include <windows.h>

#include "services/register.h"
#include "services/restart.h"
#include "services/runonce.h"
#include "engine/extract.h"
#include "setup/services/register_fixture.h"
#include "setup/app/setup_runner.h"
#include "setup/base/wine_fixtures.h"
#include "support/runtime_state.h"

namespace {

std::wstring WorkFolder() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  return std::wstring(temp) + L"qftest-restart-registration";
}

class RestartRegistration : public testing::Test {
 protected:
  void SetUp() override {
    ResetRuntimeForTests();
    qftest::UseWorkBuffers();
    runControl.isNT = true;
    server_ = WorkFolder() + L"\\server.dll";
    pending_ = WorkFolder() + L"\\server.$$A";
    qftest::SetDestination(server_);
  }
  void TearDown() override { ResetRuntimeForTests(); }

  std::wstring server_, pending_;
};

TEST_F(RestartRegistration, Before) {
  // What an earlier, failed run may have left.
  qftest::ForgetServerRegistration(server_);
  qftest::DeleteRunOnceValuesWith(HKEY_LOCAL_MACHINE, WorkFolder());
  qftest::RemoveTree(WorkFolder());
  ASSERT_TRUE(CreateDirectoryW(WorkFolder().c_str(), nullptr));

  ASSERT_TRUE(CopyFileW(qftest::WinePath(QF_COMSERVER_V1).c_str(), server_.c_str(), FALSE));
  SelfRegister(true);
  ASSERT_EQ(qftest::ServerRegistration(server_), L"v1");

  ASSERT_TRUE(CopyFileW(qftest::WinePath(QF_COMSERVER_V2).c_str(), pending_.c_str(), FALSE));
  ASSERT_TRUE(ScheduleAtRestart(server_.c_str(), pending_.c_str()));
  qftest::RegistrationRecord r(qf::format::ModeFlags::RegisterComServer, StateAtRestart);
  ASSERT_TRUE(qftest::RegisterByState(r.record, pending_.c_str()));

  auto values = qftest::RunOnceValuesWith(HKEY_LOCAL_MACHINE, WorkFolder());
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values.begin()->second,
            L"\"" + qftest::SystemFolder() + L"\\regsvr32.exe\" /s \"" + server_ + L"\"");
  EXPECT_EQ(qftest::ServerRegistration(server_), L"");
}

TEST_F(RestartRegistration, After) {
  EXPECT_EQ(qftest::ServerRegistration(server_), L"v2");
  EXPECT_TRUE(qftest::RunOnceValuesWith(HKEY_LOCAL_MACHINE, WorkFolder()).empty());
  EXPECT_EQ(GetFileAttributesW(pending_.c_str()), INVALID_FILE_ATTRIBUTES);

  SelfRegister(false);
  EXPECT_EQ(qftest::ServerRegistration(server_), L"");
  qftest::ForgetServerRegistration(server_);
  qftest::RemoveTree(WorkFolder());
}

}  // namespace
