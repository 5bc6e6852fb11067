// Which qfsetup.exe the qfpack command puts in front of the package, and
// which qfuninst.exe it carries for a project that names no uninstaller
// program of its own.
#pragma once
#include <string>
#include <vector>

namespace qf::builder {

// One of the Windows programs that come with qfpack.
struct ShippedProgram {
  const char* fileName;  // "qfsetup.exe"
  const char* what;      // "runtime image", for messages
  const char* option;    // "--runtime"
  const char* envVar;    // "QFPACK_RUNTIME"
  const char* hint;      // how to get one, for the message when none is found
};
extern const ShippedProgram kRuntimeProgram;      // qfsetup.exe
extern const ShippedProgram kUninstallerProgram;  // qfuninst.exe

// The first that exists of: `explicitPath` (the option), the program's
// environment variable, the file next to the running qfpack, and `builtIn`
// (the image of the build tree). `how` receives where it came from. Throws
// BuildError listing the places tried when none exists.
std::string FindShippedProgram(const ShippedProgram& program, const std::string& explicitPath,
                               const std::string& argv0, const std::string& builtIn, std::string* how);
inline std::string FindRuntimeImage(const std::string& explicitPath, const std::string& argv0,
                                    const std::string& builtIn, std::string* how) {
  return FindShippedProgram(kRuntimeProgram, explicitPath, argv0, builtIn, how);
}

// The running program's own path (argv0 when the system cannot say).
std::string SelfPath(const std::string& argv0);

}  // namespace qf::builder
