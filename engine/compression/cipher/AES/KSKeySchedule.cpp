// The one place that calls the block-cipher library: single-block AES in ECB
// form. Modes, chaining and padding are all the engine's own.
#include "engine/compression/cipher/AES/KSKeySchedule.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "engine/compression/cipher/KSCipherKey.h"

namespace KSCR::AES {

namespace {

// Fetched once: an implicit fetch on every expansion costs more than the
// expansion itself.
const EVP_CIPHER* CipherFor(int32_t keyBytes) {
  static EVP_CIPHER* const aes128 = EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr);
  static EVP_CIPHER* const aes192 = EVP_CIPHER_fetch(nullptr, "AES-192-ECB", nullptr);
  static EVP_CIPHER* const aes256 = EVP_CIPHER_fetch(nullptr, "AES-256-ECB", nullptr);
  switch (keyBytes) {
  case 16:
    return aes128;
  case 24:
    return aes192;
  case 32:
    return aes256;
  default:
    return nullptr;
  }
}

int32_t KeyBytesFor(uint64_t size) {
  switch (size) {
  case 16:
  case 128:
    return 16;
  case 24:
  case 192:
    return 24;
  case 32:
  case 256:
    return 32;
  default:
    return 0;
  }
}

// The largest run handed to the library in one call (its length is an int).
constexpr uint64_t kMaxBlocksPerCall = (uint64_t(1) << 30) / 16;

} // namespace

bool KSKeySchedule::Expand(const KSCipherKey* key, bool decrypt) {
  Clear();
  if (!key || !key->GetData()) return false;
  const int32_t keyBytes = KeyBytesFor(key->GetSize());
  const EVP_CIPHER* cipher = CipherFor(keyBytes);
  if (!cipher) return false;
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  if (!context) return false;
  const int ok = decrypt ? EVP_DecryptInit_ex2(context, cipher, key->GetData(), nullptr, nullptr)
                         : EVP_EncryptInit_ex2(context, cipher, key->GetData(), nullptr, nullptr);
  if (ok != 1 || EVP_CIPHER_CTX_set_padding(context, 0) != 1) {
    EVP_CIPHER_CTX_free(context);
    return false;
  }
  state_ = context;
  key_ = key;
  decrypt_ = decrypt;
  rounds_ = keyBytes / 4 + 6;
  return true;
}

bool KSKeySchedule::Process(const uint8_t* in, uint8_t* out, uint64_t blockCount) {
  auto* context = static_cast<EVP_CIPHER_CTX*>(state_);
  if (!context) return false;
  while (blockCount > 0) {
    const uint64_t run = blockCount < kMaxBlocksPerCall ? blockCount : kMaxBlocksPerCall;
    const int bytes = static_cast<int>(run * 16);
    if (EVP_Cipher(context, out, in, static_cast<unsigned int>(bytes)) != bytes) return false;
    in += bytes;
    out += bytes;
    blockCount -= run;
  }
  return true;
}

void KSKeySchedule::Clear() {
  // The library wipes the expanded key when it frees the context.
  EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX*>(state_));
  state_ = nullptr;
  key_ = nullptr;
  rounds_ = 0;
}

} // namespace KSCR::AES
