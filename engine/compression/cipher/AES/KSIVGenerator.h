#pragma once
// Produces the 16-byte initialisation vector written in front of enciphered
// data.
#include <cstdint>

namespace KSCR::AES {

class KSIVGenerator {
public:
  KSIVGenerator() = default;
  KSIVGenerator(const KSIVGenerator&) = delete;
  KSIVGenerator& operator=(const KSIVGenerator&) = delete;
  virtual ~KSIVGenerator() = default;

  // False for a null area or a count of 0, or when no IV can be had.
  virtual bool Generate(uint8_t* area, uint32_t count) = 0;
  virtual const char16_t* GetName() = 0;
};

// All zero: equal plaintexts under one key give equal ciphertexts.
class KSNullIVGenerator final : public KSIVGenerator {
public:
  bool Generate(uint8_t* area, uint32_t count) override;
  const char16_t* GetName() override { return u"Null"; }
};

// Unpredictable IVs from the operating system's random source. A clock-seeded
// generator would repeat its IV for every encryption within one clock tick,
// and CBC with a repeated IV shows which files share a prefix. The format
// does not depend on how the IV was made.
class KSMWCIVGenerator final : public KSIVGenerator {
public:
  bool Generate(uint8_t* area, uint32_t count) override;
  const char16_t* GetName() override { return u"MWC"; }
};

} // namespace KSCR::AES
