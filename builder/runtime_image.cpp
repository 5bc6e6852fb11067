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

std::string SelfPath(const std::string& argv0) {
#ifdef _WIN32
  wchar_t buf[MAX_PATH * 2];
  DWORD n = GetModuleFileNameW(nullptr, buf, DWORD(std::size(buf)));
  if (n > 0 && n < std::size(buf)) return fs::path(std::wstring(buf, n)).string();
#else
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) return self.string();
#endif
  return argv0;
}

std::string FindRuntimeImage(const std::string& explicitPath, const std::string& argv0,
                             const std::string& builtIn, std::string* how) {
  std::error_code ec;
  auto exists = [&](const std::string& p) { return !p.empty() && fs::is_regular_file(p, ec); };
  if (!explicitPath.empty()) {
    if (!exists(explicitPath))
      throw BuildError("the runtime image '" + explicitPath + "' (--runtime) does not exist");
    if (how) *how = "--runtime";
    return explicitPath;
  }
  if (const char* env = std::getenv("QFPACK_RUNTIME"); env && *env) {
    if (!exists(env))
      throw BuildError(std::string("the runtime image '") + env + "' (QFPACK_RUNTIME) does not exist");
    if (how) *how = "QFPACK_RUNTIME";
    return env;
  }
  std::string beside = (fs::path(SelfPath(argv0)).parent_path() / "qfsetup.exe").string();
  if (exists(beside)) {
    if (how) *how = "next to qfpack";
    return beside;
  }
  if (exists(builtIn)) {
    if (how) *how = "build tree";
    return builtIn;
  }
  throw BuildError("no runtime image found: tried --runtime, QFPACK_RUNTIME, " + beside +
                   (builtIn.empty() ? std::string() : ", " + builtIn) +
                   "; build qfsetup.exe (scripts/build.sh mingw) or name it with --runtime");
}

}  // namespace qf::builder
