// Implements KSFeedbackMode: how 16-byte blocks are chained.
#include "engine/compression/cipher/AES/KSFeedbackMode.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace KSCR::AES {

namespace {

// Blocks per batch handed to the block cipher: large enough for the library
// to interleave blocks, small enough to stay in the first-level cache.
constexpr uint64_t kChunkBlocks = 256;
// Blocks per batch when the output is deciphered in place of a copy: no
// buffer lives on the stack, so a batch can be larger and the library's
// per-call set-up matters less; it still fits in the second-level cache.
constexpr uint64_t kApartChunkBlocks = 2048;

inline void Xor16(uint8_t* out, const uint8_t* a, const uint8_t* b) {
  uint64_t x[2];
  uint64_t y[2];
  std::memcpy(x, a, 16);
  std::memcpy(y, b, 16);
  x[0] ^= y[0];
  x[1] ^= y[1];
  std::memcpy(out, x, 16);
}

inline uint64_t Min(uint64_t a, uint64_t b) { return a < b ? a : b; }

bool Overlap(const uint8_t* a, const uint8_t* b, uint64_t bytes) {
  const auto x = reinterpret_cast<uintptr_t>(a);
  const auto y = reinterpret_cast<uintptr_t>(b);
  return x < y + bytes && y < x + bytes;
}

// Blocks that do not depend on each other. A partial overlap goes through a
// copy so the library never sees one.
bool Independent(bool decrypt, const uint8_t* in, uint8_t* out, uint64_t count, KSCipherAlgorithm* algorithm,
                 KSKeySchedule* schedule, const KSCipherKey* key) {
  if (in == out || !Overlap(in, out, count * 16)) {
    return decrypt ? algorithm->DecryptBlocks(in, out, count, schedule, key)
                   : algorithm->EncryptBlocks(in, out, count, schedule, key);
  }
  alignas(16) uint8_t buffer[kChunkBlocks * 16];
  while (count > 0) {
    const uint64_t m = Min(count, kChunkBlocks);
    std::memcpy(buffer, in, m * 16);
    const bool ok = decrypt ? algorithm->DecryptBlocks(buffer, buffer, m, schedule, key)
                            : algorithm->EncryptBlocks(buffer, buffer, m, schedule, key);
    if (!ok) return false;
    std::memcpy(out, buffer, m * 16);
    in += m * 16;
    out += m * 16;
    count -= m;
  }
  return true;
}

bool Usable(const uint8_t* in, uint8_t* out, uint8_t* chain, KSCipherAlgorithm* algorithm) {
  return in && out && chain && algorithm;
}

void AdvanceCounter64(uint8_t* r) {
  for (int i = 15; i >= 8; --i)
    if (++r[i] != 0) break;
}

void AdvanceCounter16(uint8_t* r) {
  const uint16_t next = static_cast<uint16_t>((r[0] | (r[1] << 8)) + 1);
  r[0] = static_cast<uint8_t>(next);
  r[1] = static_cast<uint8_t>(next >> 8);
}

// out = in ^ E(counter blocks), the counter advancing by `advance`.
bool CounterMode(void (*advance)(uint8_t*), const uint8_t* in, uint8_t* out, uint64_t count, uint8_t* chain,
                 KSCipherAlgorithm* algorithm, KSKeySchedule* schedule, const KSCipherKey* key) {
  alignas(16) uint8_t stream[kChunkBlocks * 16];
  while (count > 0) {
    const uint64_t m = Min(count, kChunkBlocks);
    for (uint64_t i = 0; i < m; ++i) {
      std::memcpy(stream + i * 16, chain, 16);
      advance(chain);
    }
    if (!algorithm->EncryptBlocks(stream, stream, m, schedule, key)) return false;
    for (uint64_t i = 0; i < m; ++i)
      Xor16(out + i * 16, in + i * 16, stream + i * 16);
    in += m * 16;
    out += m * 16;
    count -= m;
  }
  return true;
}

// out[i] ^= in[i - 1] for i from m - 1 down to 1. Backwards, so that no load
// trails a store by a multiple of 4 KiB when the two buffers share their page
// offset.
void ChainBackPortable(uint8_t* out, const uint8_t* in, uint64_t m) {
  for (uint64_t i = m - 1; i > 0; --i)
    Xor16(out + i * 16, out + i * 16, in + (i - 1) * 16);
}

#if defined(__x86_64__)
// The chaining pass is all loads and stores; two blocks per instruction and
// four independent pairs per round keep it near the store port's rate, where
// one block at a time left it at a sixth of the whole decryption.
[[gnu::target("avx2")]] inline void XorPair(uint8_t* out, const uint8_t* in) {
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_xor_si256(a, b));
}

[[gnu::target("avx2")]] void ChainBackWide(uint8_t* out, const uint8_t* in, uint64_t m) {
  uint64_t i = m - 1;
  // Each pair is blocks i - 1 and i of the output against i - 2 and i - 1 of
  // the input; the four pairs of a round do not overlap.
  for (; i >= 8; i -= 8) {
    XorPair(out + (i - 1) * 16, in + (i - 2) * 16);
    XorPair(out + (i - 3) * 16, in + (i - 4) * 16);
    XorPair(out + (i - 5) * 16, in + (i - 6) * 16);
    XorPair(out + (i - 7) * 16, in + (i - 8) * 16);
  }
  for (; i > 0; --i)
    Xor16(out + i * 16, out + i * 16, in + (i - 1) * 16);
}
#endif

void ChainBack(uint8_t* out, const uint8_t* in, uint64_t m) {
#if defined(__x86_64__)
  static const bool wide = __builtin_cpu_supports("avx2");
  if (wide) {
    ChainBackWide(out, in, m);
    return;
  }
#endif
  ChainBackPortable(out, in, m);
}

// CBC decryption when the output does not touch the input: each chunk is
// deciphered straight into the output and chained there while still in the
// cache, the ciphertext read where it lies, so nothing is copied.
bool CbcDecryptApart(const uint8_t* in, uint8_t* out, uint64_t count, uint8_t* chain, KSCipherAlgorithm* algorithm,
                     KSKeySchedule* schedule, const KSCipherKey* key) {
  const uint8_t* previous = chain;
  while (count > 0) {
    const uint64_t m = Min(count, kApartChunkBlocks);
    if (!algorithm->DecryptBlocks(in, out, m, schedule, key)) return false;
    ChainBack(out, in, m);
    Xor16(out, out, previous);
    previous = in + (m - 1) * 16;
    in += m * 16;
    out += m * 16;
    count -= m;
  }
  std::memcpy(chain, previous, 16);
  return true;
}

} // namespace

bool KSNullFeedbackMode::EncryptBlocks(const uint8_t* in, uint8_t* out, uint64_t blockCount, uint8_t* chain,
                                       KSCipherAlgorithm* algorithm, KSKeySchedule* schedule, const KSCipherKey* key) {
  if (!Usable(in, out, chain, algorithm)) return false;
  if (blockCount == 0) return true;
  if (!Independent(false, in, out, blockCount, algorithm, schedule, key)) return false;
  std::memcpy(chain, out + (blockCount - 1) * 16, 16);
  return true;
}

bool KSNullFeedbackMode::DecryptBlocks(const uint8_t* in, uint8_t* out, uint64_t blockCount, uint8_t* chain,
                                       KSCipherAlgorithm* algorithm, KSKeySchedule* schedule, const KSCipherKey* key) {
  if (!Usable(in, out, chain, algorithm)) return false;
  if (blockCount == 0) return true;
  uint8_t last[16];
  std::memcpy(last, in + (blockCount - 1) * 16, 16);
  if (!Independent(true, in, out, blockCount, algorithm, schedule, key)) return false;
  std::memcpy(chain, last, 16);
  return true;
}

bool KSCBCMode::EncryptBlocks(const uint8_t* in, uint8_t* out, uint64_t blockCount, uint8_t* chain,
                              KSCipherAlgorithm* algorithm, KSKeySchedule* schedule, const KSCipherKey* key) {
  if (!Usable(in, out, chain, algorithm)) return false;
  for (uint64_t i = 0; i < blockCount; ++i) {
    Xor16(chain, chain, in + i * 16);
    if (!algorithm->EncryptBlock(chain, chain, 16, schedule, key)) return false;
    std::memcpy(out + i * 16, chain, 16);
  }
  return true;
}

bool KSCBCMode::DecryptBlocks(const uint8_t* in, uint8_t* out, uint64_t blockCount, uint8_t* chain,
                              KSCipherAlgorithm* algorithm, KSKeySchedule* schedule, const KSCipherKey* key) {
  if (!Usable(in, out, chain, algorithm)) return false;
  if (blockCount == 0) return true;
  if (!Overlap(in, out, blockCount * 16)) return CbcDecryptApart(in, out, blockCount, chain, algorithm, schedule, key);
  // The register and a copy of the ciphertext side by side: block i of the
  // plaintext is D(C[i]) ^ (C[i-1] or the register), and the copy keeps C
  // intact when the output overwrites the input.
  alignas(16) uint8_t cipher[(kChunkBlocks + 1) * 16];
  alignas(16) uint8_t plain[kChunkBlocks * 16];
  while (blockCount > 0) {
    const uint64_t m = Min(blockCount, kChunkBlocks);
    std::memcpy(cipher, chain, 16);
    std::memcpy(cipher + 16, in, m * 16);
    if (!algorithm->DecryptBlocks(cipher + 16, plain, m, schedule, key)) return false;
    for (uint64_t i = 0; i < m; ++i)
      Xor16(out + i * 16, plain + i * 16, cipher + i * 16);
    std::memcpy(chain, cipher + m * 16, 16);
    in += m * 16;
    out += m * 16;
    blockCount -= m;
  }
  return true;
}

bool KSECBMode::EncryptBlocks(const uint8_t* in, uint8_t* out, uint64_t blockCount, uint8_t* chain,
                              KSCipherAlgorithm* algorithm, KSKeySchedule* schedule, const KSCipherKey* key) {
  if (!Usable(in, out, chain, algorithm)) return false;
  return blockCount == 0 || Independent(false, in, out, blockCount, algorithm, schedule, key);
}

bool KSECBMode::DecryptBlocks(const uint8_t* in, uint8_t* out, uint64_t blockCount, uint8_t* chain,
                              KSCipherAlgorithm* algorithm, KSKeySchedule* schedule, const KSCipherKey* key) {
  if (!Usable(in, out, chain, algorithm)) return false;
  return blockCount == 0 || Independent(true, in, out, blockCount, algorithm, schedule, key);
}

bool KSCFBMode::EncryptBlocks(const uint8_t* in, uint8_t* out, uint64_t blockCount, uint8_t* chain,
                              KSCipherAlgorithm* algorithm, KSKeySchedule* schedule, const KSCipherKey* key) {
  if (!Usable(in, out, chain, algorithm)) return false;
  for (uint64_t i = 0; i < blockCount; ++i) {
    if (!algorithm->EncryptBlock(chain, chain, 16, schedule, key)) return false;
    Xor16(chain, chain, in + i * 16);
    std::memcpy(out + i * 16, chain, 16);
  }
  return true;
}

bool KSCFBMode::DecryptBlocks(const uint8_t* in, uint8_t* out, uint64_t blockCount, uint8_t* chain,
                              KSCipherAlgorithm* algorithm, KSKeySchedule* schedule, const KSCipherKey* key) {
  if (!Usable(in, out, chain, algorithm)) return false;
  // The key stream of block i is E(C[i-1]), known ahead: one batch per chunk.
  alignas(16) uint8_t cipher[(kChunkBlocks + 1) * 16];
  alignas(16) uint8_t stream[kChunkBlocks * 16];
  while (blockCount > 0) {
    const uint64_t m = Min(blockCount, kChunkBlocks);
    std::memcpy(cipher, chain, 16);
    std::memcpy(cipher + 16, in, m * 16);
    if (!algorithm->EncryptBlocks(cipher, stream, m, schedule, key)) return false;
    for (uint64_t i = 0; i < m; ++i)
      Xor16(out + i * 16, stream + i * 16, cipher + (i + 1) * 16);
    std::memcpy(chain, cipher + m * 16, 16);
    in += m * 16;
    out += m * 16;
    blockCount -= m;
  }
  return true;
}

bool KSOFBMode::EncryptBlocks(const uint8_t* in, uint8_t* out, uint64_t blockCount, uint8_t* chain,
                              KSCipherAlgorithm* algorithm, KSKeySchedule* schedule, const KSCipherKey* key) {
  if (!Usable(in, out, chain, algorithm)) return false;
  for (uint64_t i = 0; i < blockCount; ++i) {
    if (!algorithm->EncryptBlock(chain, chain, 16, schedule, key)) return false;
    Xor16(out + i * 16, in + i * 16, chain);
  }
  return true;
}

bool KSOFBMode::DecryptBlocks(const uint8_t* in, uint8_t* out, uint64_t blockCount, uint8_t* chain,
                              KSCipherAlgorithm* algorithm, KSKeySchedule* schedule, const KSCipherKey* key) {
  return EncryptBlocks(in, out, blockCount, chain, algorithm, schedule, key);
}

bool KSCTRMode::EncryptBlocks(const uint8_t* in, uint8_t* out, uint64_t blockCount, uint8_t* chain,
                              KSCipherAlgorithm* algorithm, KSKeySchedule* schedule, const KSCipherKey* key) {
  if (!Usable(in, out, chain, algorithm)) return false;
  return CounterMode(AdvanceCounter64, in, out, blockCount, chain, algorithm, schedule, key);
}

bool KSCTRNWMode::EncryptBlocks(const uint8_t* in, uint8_t* out, uint64_t blockCount, uint8_t* chain,
                                KSCipherAlgorithm* algorithm, KSKeySchedule* schedule, const KSCipherKey* key) {
  if (!Usable(in, out, chain, algorithm)) return false;
  return CounterMode(AdvanceCounter16, in, out, blockCount, chain, algorithm, schedule, key);
}

} // namespace KSCR::AES
