#pragma once
// Declares KSAESCipherSPI: the AES cipher service.
#include "engine/compression/cipher/KSCipherSPI.h"

namespace KSCR {

namespace detail {
struct AESObjects;
} // namespace detail

// The AES cipher service: accepts headers of algorithm 1 with a known mode,
// padding and IV generator, and builds its objects on an AES cipher context.
// Header, key and allocator are all required.
class KSAESCipherSPI final : public KSCipherServiceSPI<detail::AESObjects> {
public:
  static KSAESCipherSPI* GetInstance();

  // "AES" followed by optional mode, padding and IV-generator words.
  KSCipherHeader* CreateHeader(const char* transformation, KSKR::KSAllocator* allocator) override;
};

} // namespace KSCR

extern template class KSCR::KSCipherServiceSPI<KSCR::detail::AESObjects>;
