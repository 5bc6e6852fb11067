// The pure start-up rules: instance token, operating-system class, the path
// whose drive type decides the relaunch, and the exit code.
#include "app/startrules.h"

#include <gtest/gtest.h>

#include <string>

#include "base/runvalues.h"

namespace {

// The token computed another way: over the bytes of the UTF-16LE encoding,
// each step doubling in 64 bits and folding the carried bit back in.
uint32_t TokenOracle(const std::u16string& text) {
  uint64_t t = 0;
  for (char16_t c : text) {
    for (unsigned b : {unsigned(c & 0xFF), unsigned(c >> 8)}) {
      t <<= 1;
      t = (t & 0xFFFFFFFFu) | (t >> 32);
      t = (t + b) & 0xFFFFFFFFu;
    }
  }
  return uint32_t(t);
}

TEST(InstanceToken, BytesLowFirstRotatedLeft) {
  EXPECT_EQ(ComputeInstanceToken(u""), 0u);
  EXPECT_EQ(ComputeInstanceToken(u"A"), 0x82u);       // 0x41, then rotated and + 0x00
  EXPECT_EQ(ComputeInstanceToken(u"AB"), 0x28Cu);     // (0x82 << 1) + 0x42, rotated, + 0x00
  EXPECT_EQ(ComputeInstanceToken(u"\u8000"), 0x80u);  // the high byte comes second
  EXPECT_NE(ComputeInstanceToken(u"AB"), ComputeInstanceToken(u"BA"));
  // Long enough for the rotation to carry bits around many times.
  std::u16string path =
      u"C:\\Users\\\u00e9l\u00e8ve\\Downloads\\Quillfern Setup\\setup-2.4.1-\u4e2d\u6587.exe";
  EXPECT_EQ(ComputeInstanceToken(path.c_str()), TokenOracle(path));
  EXPECT_NE(ComputeInstanceToken(path.c_str()), ComputeInstanceToken(u"C:\\other\\setup.exe"));
}

TEST(OperatingSystemClass, VersionTable) {
  struct Case {
    bool queried;
    uint32_t platform, major, minor;
    uint32_t osClass;
    bool nt, nt4, vista;
  };
  const Case cases[] = {
      {true, 1, 4, 0, OsWin95, false, false, false},   // 95
      {true, 1, 4, 10, OsWin98, false, false, false},  // 98
      {true, 1, 4, 89, OsWin98, false, false, false},
      {true, 1, 4, 90, OsWinMe, false, false, false},  // Me
      {true, 1, 5, 0, OsWinMe, false, false, false},
      {true, 2, 3, 51, OsNT4, true, false, false},  // NT 3.51: before 5, not NT 4
      {true, 2, 4, 0, OsNT4, true, true, false},
      {true, 2, 5, 0, OsWin2000, true, false, false},
      {true, 2, 5, 1, OsWinXP, true, false, false},
      {true, 2, 5, 2, OsWinXP, true, false, false},
      {true, 2, 6, 0, OsVista, true, false, true},
      {true, 2, 6, 1, OsWin7Up, true, false, true},  // what Wine reports
      {true, 2, 6, 2, OsWin7Up, true, false, true},
      {true, 2, 10, 0, OsWin7Up, true, false, true},   // a later system is no 6.0
      {true, 0, 3, 10, OsWin95, false, false, false},  // Win32s or unknown
      {true, 3, 5, 0, OsWin95, false, false, false},
      {false, 2, 6, 1, OsWin95, false, false, false},  // the query failed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.platform << " " << c.major << "." << c.minor << " queried "
                                    << c.queried);
    OsIdentity id = ClassifyOperatingSystem(c.queried, c.platform, c.major, c.minor);
    EXPECT_EQ(id.osClass, c.osClass);
    EXPECT_EQ(id.isNT, c.nt);
    EXPECT_EQ(id.isNT4, c.nt4);
    EXPECT_EQ(id.isVistaOrLater, c.vista);
  }
}

TEST(RelaunchDecision, DriveTypeQueryPath) {
  struct Case {
    const char16_t* path;
    const char16_t* query;
  };
  const Case cases[] = {
      {u"E:\\setup\\setup.exe", u"E:\\"},
      {u"d:setup.exe", u"d:\\"},
      {u"\\\\server\\share\\setup.exe", u"\\\\server\\share\\setup.exe"},  // UNC: whole
      {u"setup.exe", u"setup.exe"},
      {u"", u""},
  };
  for (const Case& c : cases) {
    char16_t out[260] = {u'x'};
    DriveTypeQueryPath(c.path, out, 260);
    EXPECT_EQ(std::u16string(out), std::u16string(c.query));
  }
  char16_t small[3];
  DriveTypeQueryPath(u"E:\\setup.exe", small, 3);
  EXPECT_EQ(std::u16string(small), u"E:");  // cut, always terminated

  EXPECT_TRUE(IsRelaunchDriveType(2));   // removable
  EXPECT_TRUE(IsRelaunchDriveType(5));   // CD-ROM
  EXPECT_FALSE(IsRelaunchDriveType(3));  // fixed
  EXPECT_FALSE(IsRelaunchDriveType(4));  // network
}

TEST(ExitCode, Rules) {
  struct Case {
    int decided, resultCode, restartState, exitCode;
  };
  const Case cases[] = {
      {0, 0, RestartNotNeeded, 0},       {0, 5, RestartNotNeeded, 5},  // a failed install reports its result
                                                                       // code
      {0, 1000, RestartNotNeeded, 1000}, {-1, 0, RestartNotNeeded, -1},  // a failed start-up step
      {-1, 5, RestartNotNeeded, -1},     {0, 0, RestartNeeded, -2},  // a pending restart wins, declined or
                                                                     // not
      {0, 0, RestartAgreed, -2},         {0, 7, RestartNeeded, -2},     {-1, 0, RestartNeeded, -2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ComputeExitCode(c.decided, c.resultCode, c.restartState), c.exitCode)
        << c.decided << " " << c.resultCode << " " << c.restartState;
}

}  // namespace
