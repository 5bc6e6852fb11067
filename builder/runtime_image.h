// Which qfsetup.exe the qfpack command puts in front of the package.
#pragma once
#include <string>
#include <vector>

namespace qf::builder {

// The first that exists of: `explicitPath` (--runtime), the environment
// variable QFPACK_RUNTIME, qfsetup.exe next to the running qfpack, and
// `builtIn` (the image of the build tree). `how` receives where it came from.
// Throws BuildError listing the places tried when none exists.
std::string FindRuntimeImage(const std::string& explicitPath, const std::string& argv0,
                             const std::string& builtIn, std::string* how);

// The running program's own path (argv0 when the system cannot say).
std::string SelfPath(const std::string& argv0);

}  // namespace qf::builder
