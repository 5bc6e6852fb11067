// The rules of start-up that need no system calls: the instance token of a
// path, the operating-system class of a version, the path whose drive type
// decides the relaunch from removable media, and the exit code. Pure, so the
// host tree tests them too.
#pragma once
#include <cstddef>
#include <cstdint>

// The identity of an executable's path: over the UTF-16 units taken as bytes
// in memory order (low byte first) up to the terminator, token = (token
// rotated left by 1 bit) + byte, in 32-bit arithmetic, starting at 0.
uint32_t ComputeInstanceToken(const char16_t* path);
// A second digest over the same bytes (FNV-1a): paths such as "...-285-1\x"
// and "...-291-1\x" have the same token, and only the two together tell two
// setups apart.
uint32_t ComputeInstanceCheck(const char16_t* path);

// The class of the running system and the platform flags.
struct OsIdentity {
  uint32_t osClass;     // OsClass bit (runcontrol.h)
  bool isNT;            // NT-family platform
  bool isNT4;           // NT family, major version 4
  bool isVistaOrLater;  // NT family, major version above 5
};

// From the answer of the version query: its platform id (1 the 9x family,
// 2 the NT family) and version numbers. A failed query, or any other
// platform, gives the 9x class 4.0 and no flags.
OsIdentity ClassifyOperatingSystem(bool queried, uint32_t platform, uint32_t major, uint32_t minor);

// The text whose drive type decides about the relaunch: for a drive path
// (a letter and a colon) its root "X:\", otherwise (UNC paths included) the
// path whole. Written into out, cut to capacity characters.
void DriveTypeQueryPath(const char16_t* path, char16_t* out, size_t capacity);

// Drive types (the system's numbering) from which the setup runs a temporary
// copy of itself: removable media and CD-ROMs.
constexpr bool IsRelaunchDriveType(unsigned driveType) {
  return driveType == 2 || driveType == 5;
}

// The process exit code: decided is 0 when start-up ran through, -1 when a
// step failed. 0 is replaced by resultCode; any pending restart makes it -2.
int ComputeExitCode(int decided, int resultCode, int restartState);
