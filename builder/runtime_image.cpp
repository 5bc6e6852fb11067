// Finding the runtime image for the qfpack command.
#include "builder/runtime_image.h"

#include <cstdlib>
#include <filesystem>

#include "builder/error.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace qf::builder {

// Asks the system for the running program's path first, because argv[0] may be a bare name found
// through PATH, with no folder in it.
std::string SelfPath(const std::string& argv0) {
#ifdef _WIN32
  wchar_t buf[MAX_PATH * 2];
  DWORD n = GetModuleFileNameW(nullptr, buf, DWORD(std::size(buf)));
  // A result that fills the whole buffer means the path was cut short, so it is dropped in favour
  // of argv0.
  if (n > 0 && n < std::size(buf)) return fs::path(std::wstring(buf, n)).string();
#else
  std::error_code ec;
  // The error_code form does not throw when the link cannot be read, for example without /proc;
  // argv0 is used then.
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) return self.string();
#endif
  return argv0;
}

const ShippedProgram kRuntimeProgram{"qfsetup.exe", "runtime image", "--runtime", "QFPACK_RUNTIME",
                                     "build qfsetup.exe (scripts/build.sh mingw) or name it with --runtime"};
const ShippedProgram kUninstallerProgram{
    "qfuninst.exe", "uninstaller program", "--uninstaller", "QFPACK_UNINSTALLER",
    "build qfuninst.exe (scripts/build.sh mingw), name it with --uninstaller, or give [uninstaller] program"};

// Tries the option, the environment variable, the folder of qfpack and then builtIn. A path named
// by option or variable must exist: a wrong one throws instead of falling through, so a typing
// mistake cannot silently pick another image. how may be null; otherwise it receives the source
// that won.
std::string FindShippedProgram(const ShippedProgram& program, const std::string& explicitPath,
                               const std::string& argv0, const std::string& builtIn, std::string* how) {
  std::error_code ec;
  // Directories and empty paths count as absent, and so does a path that cannot be examined, since
  // ec takes the error.
  auto exists = [&](const std::string& p) { return !p.empty() && fs::is_regular_file(p, ec); };
  const std::string what = std::string("the ") + program.what + " '";
  if (!explicitPath.empty()) {
    if (!exists(explicitPath)) throw BuildError(what + explicitPath + "' (" + program.option + ") does not exist");
    if (how) *how = program.option;
    return explicitPath;
  }
  // A variable set to nothing is treated as unset.
  if (const char* env = std::getenv(program.envVar); env && *env) {
    if (!exists(env)) throw BuildError(what + env + "' (" + program.envVar + ") does not exist");
    if (how) *how = program.envVar;
    return env;
  }
  std::string beside = (fs::path(SelfPath(argv0)).parent_path() / program.fileName).string();
  if (exists(beside)) {
    if (how) *how = "next to qfpack";
    return beside;
  }
  if (exists(builtIn)) {
    if (how) *how = "build tree";
    return builtIn;
  }
  throw BuildError(std::string("no ") + program.what + " found: tried " + program.option + ", " +
                   program.envVar + ", " + beside + (builtIn.empty() ? std::string() : ", " + builtIn) + "; " +
                   program.hint);
}

}  // namespace qf::builder
