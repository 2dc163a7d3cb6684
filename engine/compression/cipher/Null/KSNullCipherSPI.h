#pragma once
// Declares KSNullCipherSPI: the pass-through cipher.
#include "engine/compression/cipher/KSCipherSPI.h"

namespace KSCR {

namespace detail {
struct NullObjects;
} // namespace detail

// The pass-through cipher: accepts headers of algorithm 0 (only the magic and
// the algorithm are looked at) and builds streams that leave data unchanged.
// It needs a key although it never reads it; a null allocator selects the
// runtime heap.
class KSNullCipherSPI final : public KSCipherServiceSPI<detail::NullObjects> {
public:
  static KSNullCipherSPI* GetInstance();

  // The texts "Null" and "NullCipher", exactly.
  KSCipherHeader* CreateHeader(const char* transformation, KSKR::KSAllocator* allocator) override;
};

} // namespace KSCR

extern template class KSCR::KSCipherServiceSPI<KSCR::detail::NullObjects>;
