// The pure rules of start-up.
#include "app/startrules.h"

#include "base/runvalues.h"

// Turns values the caller has already fetched into start-up answers, from the arguments alone and
// with no shared state, so the functions can be called in any order. InitInstance feeds one path
// to both digests, and FindRunningInstance takes a window for the same setup only when both match.
// A null path gives the same start values as an empty one.
uint32_t ComputeInstanceToken(const char16_t* path) {
  uint32_t token = 0;
  if (!path) return token;
  for (const char16_t* p = path; *p; ++p) {
    uint8_t bytes[2] = {uint8_t(*p & 0xFF), uint8_t(*p >> 8)};
    // The unit 0x0041 gives the bytes 0x41 and 0x00, taking token from 0 to 0x41 and then 0x82: a
    // zero high byte still rotates.
    for (uint8_t b : bytes) token = ((token << 1) | (token >> 31)) + b;
  }
  return token;
}

uint32_t ComputeInstanceCheck(const char16_t* path) {
  uint32_t check = 2166136261u;
  if (!path) return check;
  for (const char16_t* p = path; *p; ++p) {
    uint8_t bytes[2] = {uint8_t(*p & 0xFF), uint8_t(*p >> 8)};
    for (uint8_t b : bytes) check = (check ^ b) * 16777619u;
  }
  return check;
}

OsIdentity ClassifyOperatingSystem(bool queried, uint32_t platform, uint32_t major, uint32_t minor) {
  OsIdentity id{OsWin95, false, false, false};
  if (!queried) return id;
  if (platform == 1) {
    // Version 4.10 lands here and 4.90 in the next branch; 4.0 matches neither and keeps the
    // preset OsWin95.
    if (major == 4 && minor >= 1 && minor <= 89)
      id.osClass = OsWin98;
    else if ((major == 4 && minor >= 90) || major > 4)
      id.osClass = OsWinMe;
  } else if (platform == 2) {
    id.isNT = true;
    if (major < 5) {
      id.osClass = OsNT4;
      // Major version 3 shares the OsNT4 class but leaves this flag false.
      id.isNT4 = major == 4;
    } else if (major == 5) {
      id.osClass = minor == 0 ? OsWin2000 : OsWinXP;
    } else {
      id.isVistaOrLater = true;
      // Only 6.0 is the first system of the new line; a system that reports a
      // major version above 6 is a later one, not a 6.0.
      id.osClass = (major == 6 && minor == 0) ? OsVista : OsWin7Up;
    }
  }
  return id;
}

void DriveTypeQueryPath(const char16_t* path, char16_t* out, size_t capacity) {
  if (!out || capacity == 0) return;
  out[0] = 0;
  if (!path) return;
  bool unc = path[0] == u'\\' && path[1] == u'\\';
  size_t keep = 0;
  if (!unc && path[0] && path[1] == u':') {
    // The drive letter, the colon and the backslash.
    const char16_t root[3] = {path[0], u':', u'\\'};
    // One place stays free for the terminator: capacity 3 gives "X:" without the backslash.
    for (; keep < 3 && keep + 1 < capacity; ++keep) out[keep] = root[keep];
  } else {
    for (; path[keep] && keep + 1 < capacity; ++keep) out[keep] = path[keep];
  }
  out[keep] = 0;
}

int ComputeExitCode(int decided, int resultCode, int restartState) {
  int code = decided == 0 ? resultCode : decided;
  // Comes last, so a pending restart also hides a failure: decided -1 with restartState 1 gives
  // -2.
  if (restartState != 0) code = -2;
  return code;
}
