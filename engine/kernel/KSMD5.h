#pragma once
// MD5 message digests (RFC 1321) for the save files, the archive readers and
// the script loaders. The state is a plain record that can be copied, so a
// digest of everything fed so far can be taken while feeding goes on.
#include <cstdint>

constexpr int32_t KS_MD5_DIGEST_SIZE = 16;

class KSMD5Context {
public:
  // Bit count 0 and the initial chaining words.
  void Initialize();
  void Init() { Initialize(); }

  // Lengths of 0 or less feed nothing; null bytes with a positive length are
  // a programming error and stop the program.
  void Update(const void* bytes, int32_t length);
  // Feeds the low byte of the value.
  void UpdateByte(int32_t value);

  // Writes the digest of everything fed so far and leaves the state as it
  // was. A null output does nothing.
  void GetDigest(uint8_t* digest) const;
  void Final(uint8_t* digest) const { GetDigest(digest); }

  // Pads, writes the digest and consumes the state: it must be initialised
  // again before further use.
  void Finish(uint8_t* digest);

  void CopyFrom(const KSMD5Context& other);

  uint32_t bitCountLow;
  uint32_t bitCountHigh;
  uint32_t state[4];
  uint8_t buffer[64];

private:
  void Feed(const uint8_t* bytes, uint32_t length);
};

static_assert(sizeof(KSMD5Context) == 88, "two count words, four chaining words, one block");

// Initialise, feed the range, finish into the 16-byte output.
void KSComputeMD5(uint8_t* digest, const void* bytes, int32_t length);
