// SHA-256 digests of downloaded data files, computed by the platform's
// cryptographic services (CryptoAPI with the AES provider type, which carries
// SHA-256 since Windows XP SP3). The runtime has no hash code of its own.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

constexpr size_t kSha256Size = 32;

// The digest of the file's bytes from its current position to its end, read
// in blocks of 8 KiB. False when a read fails or the platform offers no
// SHA-256; the position is then anywhere.
bool Sha256OfFile(HANDLE file, uint8_t (&digest)[kSha256Size]);
