// The qfpack command as a vendor runs it: the example builds, verifies and
// inspects; mistakes end in one line and the documented exit code.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "builder_fixture.h"

namespace fs = std::filesystem;
using namespace qf::builder;
using namespace qf::builder::testing;

namespace {

// The code stays -1 until a command has run to a normal exit. No test expects -1, so a run that
// never happened cannot pass for a result.
struct CommandRun {
  int code = -1;
  std::string out;  // stdout and stderr together
};

// Single quotes stop the shell from splitting or expanding the text, so s must not contain a
// single quote itself.
std::string Quote(const std::string& s) {
  return "'" + s + "'";
}

// Runs the tool through the shell and collects its output until end of file. The arguments go in
// as they stand, so callers quote each path themselves.
CommandRun Qfpack(const std::string& args) {
  const char* exe = std::getenv("QFPACK");
  CommandRun r;
  if (!exe) return r;
  // popen captures only stdout; the redirection adds stderr, where a tool usually puts its error
  // messages.
  std::string cmd = Quote(exe) + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int status = pclose(p);
  // pclose returns a wait status, not the exit code, so the code has to be extracted before it can
  // be compared with 1, 2 or 3.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

class Command : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here also keeps the test body from running, so the tests can use
    // getenv("QF_EXAMPLES") without a null check.
    if (!std::getenv("QFPACK") || !std::getenv("QF_EXAMPLES"))
      GTEST_SKIP() << "QFPACK and QF_EXAMPLES not set";
    WriteFile(dir_ / "qfsetup.exe", FakeRuntimeImage());
    WriteFile(dir_ / "qfuninst.exe", Bytes("MZ uninstaller"));
    runtime_ = "--runtime " + Quote(dir_ / "qfsetup.exe") + " --uninstaller " + Quote(dir_ / "qfuninst.exe");
  }
  // GoogleTest builds a new fixture for each test, so files written by one test are gone before
  // the next starts.
  ScratchDir dir_{"command"};
  std::string runtime_;
};

}  // namespace

TEST_F(Command, ExampleBuildsVerifiesAndInspects) {
  std::string example = std::string(std::getenv("QF_EXAMPLES")) + "/fernpad/project.toml";
  // Nothing here creates the out folder, so the build has to do it.
  std::string setup = dir_ / "out/fernpad-setup.exe";
  CommandRun b = Qfpack("build " + Quote(example) + " -o " + Quote(setup) + " " + runtime_);
  ASSERT_EQ(b.code, 0) << b.out;
  // Five files of the product and the uninstaller.
  EXPECT_NE(b.out.find("fernpad-setup.exe: 6 files, "), std::string::npos) << b.out;
  EXPECT_NE(b.out.find(" out, 0 volumes"), std::string::npos) << b.out;
  CommandRun v = Qfpack("verify " + Quote(setup));
  EXPECT_EQ(v.code, 0) << v.out;
  EXPECT_NE(v.out.find(": ok ("), std::string::npos) << v.out;
  CommandRun j = Qfpack("inspect --json " + Quote(setup));
  EXPECT_EQ(j.code, 0) << j.out;
  // The pieces are matched as raw text, so the blank after each colon counts. Four backslashes in
  // the source are two in the JSON, which stand for one in the key.
  for (const char* want : {"\"product_name\": \"Fernpad\"", "\"display_name\": \"Deutsch\"",
                           "\"name\": \"Manual\"", "\"name\": \"Handbuch\"", "\"name\": \"Fernpad.lnk\"",
                           "\"key\": \"Software\\\\Quillfern Examples\\\\Fernpad\"",
                           "\"destination\": \"install\"", "\"OnlyIfAbsent\"", "\"Uninstaller\"", "\"errors\": []"})
    EXPECT_NE(j.out.find(want), std::string::npos) << want;
  CommandRun t = Qfpack("inspect " + Quote(setup));
  EXPECT_EQ(t.code, 0);
  EXPECT_NE(t.out.find("product_name: Fernpad"), std::string::npos);
}

TEST_F(Command, MistakesEndInOneLineAndTheirExitCode) {
  // The misspelt key is on the third line of the file, hence the ":3:" in the expected message.
  WriteText(dir_ / "bad.toml", "[product]\nname = \"X\"\nnmae = \"Y\"\n");
  WriteText(dir_ / "good.toml", "[product]\nname = \"X\"\n");
  WriteText(dir_ / "notasetup.exe", std::string(5000, 'x'));
  // In the cases below, 1 stands for an error in the project's content, 2 for a wrong command line
  // and 3 for a file that is missing or holds no package.
  struct Case {
    std::string args;
    int code;
    std::string firstLine;
  } cases[] = {
      {"build " + Quote(dir_ / "bad.toml") + " -o " + Quote(dir_ / "s.exe") + " " + runtime_, 1,
       "qfpack: " + dir_.path() + "/bad.toml:3: key 'product.nmae': unknown key"},
      {"build " + Quote(dir_ / "missing.toml") + " " + runtime_, 3,
       "qfpack: cannot open the project file '" + dir_.path() + "/missing.toml'"},
      {"build " + Quote(dir_ / "good.toml") + " --runtime " + Quote(dir_ / "none.exe"), 3,
       "qfpack: the runtime image '" + dir_.path() + "/none.exe' (--runtime) does not exist"},
      {"inspect " + Quote(dir_ / "notasetup.exe"), 3,
       "qfpack: '" + dir_.path() + "/notasetup.exe' holds no setup package (no package marker)"},
      {"frobnicate x", 2, "qfpack: unknown command 'frobnicate'"},
      {"build", 2, "qfpack: the build command needs a file"},
      {"verify a b", 2, "qfpack: too many files"},
  };
  for (const Case& c : cases) {
    CommandRun r = Qfpack(c.args);
    EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
    // If the output has no newline, find returns npos and substr yields the whole output.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), c.firstLine) << c.args;
  }
}

TEST_F(Command, VerifyNamesTheDamageAndFails) {
  WriteText(dir_ / "app/a.txt", std::string(20000, 'a'));
  WriteText(dir_ / "project.toml", "[product]\nname = \"X\"\n[[files]]\nsource = \"app/a.txt\"\n");
  std::string setup = dir_ / "setup.exe";
  // This must be an ASSERT: without a built file, resizing below would throw.
  ASSERT_EQ(Qfpack("build " + Quote(dir_ / "project.toml") + " -o " + Quote(setup) + " " + runtime_).code, 0);
  // Losing five bytes must show up twice: as a file that is too short and as damage to the record
  // of a.txt. Verify therefore has to go on after its first finding.
  fs::resize_file(setup, fs::file_size(setup) - 5);
  CommandRun v = Qfpack("verify " + Quote(setup));
  EXPECT_EQ(v.code, 1);
  EXPECT_NE(v.out.find("qfpack: damaged: '" + setup + "' is cut short"), std::string::npos) << v.out;
  EXPECT_NE(v.out.find("qfpack: damaged: 'a.txt' (language 0, record 0): "), std::string::npos) << v.out;
}
