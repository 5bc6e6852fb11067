// SHA-256 through CryptoAPI.
#include "services/sha256.h"

#include <wincrypt.h>

namespace {

constexpr DWORD kFileBlock = 8192;

// A hash object of a provider context that needs no key container
// (CRYPT_VERIFYCONTEXT) and never shows a window (CRYPT_SILENT).
struct HashObject {
  HCRYPTPROV provider = 0;
  HCRYPTHASH hash = 0;

  bool Begin() {
    // The narrow call: no text is passed, and it exists on every system.
    if (!CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_AES,
                              CRYPT_VERIFYCONTEXT | CRYPT_SILENT)) {
      provider = 0;
      return false;
    }
    if (!CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash)) {
      hash = 0;
      return false;
    }
    return true;
  }
  bool Add(const void* data, DWORD size) {
    return size == 0 || CryptHashData(hash, static_cast<const BYTE*>(data), size, 0);
  }
  bool Finish(uint8_t (&digest)[kSha256Size]) {
    DWORD length = kSha256Size;
    return CryptGetHashParam(hash, HP_HASHVAL, digest, &length, 0) && length == kSha256Size;
  }
  ~HashObject() {
    if (hash) CryptDestroyHash(hash);
    if (provider) CryptReleaseContext(provider, 0);
  }
};

}  // namespace

bool Sha256OfFile(HANDLE file, uint8_t (&digest)[kSha256Size]) {
  HashObject h;
  if (!h.Begin()) return false;
  uint8_t block[kFileBlock];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, block, kFileBlock, &got, nullptr)) return false;
    if (got == 0) break;
    if (!h.Add(block, got)) return false;
  }
  return h.Finish(digest);
}
