#pragma once
// Declares KSKeySchedule: an AES key expanded for one direction by the block-cipher library.
#include <cstdint>

namespace KSCR {
class KSCipherKey;
}

namespace KSCR::AES {

// An AES key expanded for one direction by the block-cipher library. It is
// expanded on first use and kept while the same key is used the same way, so
// a context pays for the expansion once; it is wiped when dropped.
class KSKeySchedule {
public:
  KSKeySchedule() = default;
  KSKeySchedule(const KSKeySchedule&) = delete;
  KSKeySchedule& operator=(const KSKeySchedule&) = delete;
  ~KSKeySchedule() { Clear(); }

  // False for a key of a size other than 16, 24 or 32 bytes (or 128, 192 or
  // 256, which take the first 16, 24 or 32 bytes), or when the library fails.
  bool Prepare(const KSCipherKey* key, bool decrypt) {
    if (state_ && key == key_ && decrypt == decrypt_) return true;
    return Expand(key, decrypt);
  }
  // Enciphers or deciphers, as prepared, whole independent blocks; in may
  // equal out. False when nothing is prepared.
  bool Process(const uint8_t* in, uint8_t* out, uint64_t blockCount);
  // 10, 12 or 14 once prepared, else 0.
  int32_t GetRounds() const { return rounds_; }
  void Clear();

private:
  bool Expand(const KSCipherKey* key, bool decrypt);

  void* state_ = nullptr; // the library's cipher context
  const KSCipherKey* key_ = nullptr;
  bool decrypt_ = false;
  int32_t rounds_ = 0;
};

} // namespace KSCR::AES
