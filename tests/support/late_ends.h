// Setups whose process outlived their last window, as the wizard driver saw
// them: a user (or a script waiting for setup.exe) sees the wizard close and
// waits for the process, so it is to end at once. The driver notes each late
// end here; the fixtures that run wizards fail a test that left one.
#pragma once
#include <string>

namespace qftest {

// How long a setup may take, after its last window went, to end.
constexpr unsigned kEndAfterLastWindowMs = 500;

// One line per late end since the last TakeLateEnds.
inline std::string& LateEnds() {
  static std::string lines;
  return lines;
}

inline std::string TakeLateEnds() {
  std::string lines;
  lines.swap(LateEnds());
  return lines;
}

}  // namespace qftest
