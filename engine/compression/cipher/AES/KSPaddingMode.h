#pragma once
// Fills the unused tail of a last partial block. A plaintext whose length is
// a multiple of 16 gets no padding at all, and nothing checks or strips
// padding when deciphering: the reader knows the plaintext length.
#include <cstdint>

namespace KSCR::AES {

class KSPaddingMode {
public:
  KSPaddingMode() = default;
  KSPaddingMode(const KSPaddingMode&) = delete;
  KSPaddingMode& operator=(const KSPaddingMode&) = delete;
  virtual ~KSPaddingMode() = default;

  // Fills count bytes at area; false (writing nothing) for a null area or a
  // count of 0.
  virtual bool Pad(uint8_t* area, uint32_t count) = 0;
  virtual const char16_t* GetName() = 0;
};

// Zero bytes.
class KSNullPaddingMode final : public KSPaddingMode {
public:
  bool Pad(uint8_t* area, uint32_t count) override;
  const char16_t* GetName() override { return u"Null"; }
};

// count bytes, each holding count.
class KSPKCS5PaddingMode final : public KSPaddingMode {
public:
  bool Pad(uint8_t* area, uint32_t count) override;
  const char16_t* GetName() override { return u"PKCS5"; }
};

} // namespace KSCR::AES
