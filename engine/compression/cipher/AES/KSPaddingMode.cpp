// Implements KSPaddingMode: fills the unused tail of a last partial block.
#include "engine/compression/cipher/AES/KSPaddingMode.h"

#include <cstring>

namespace KSCR::AES {

bool KSNullPaddingMode::Pad(uint8_t* area, uint32_t count) {
  if (!area || count == 0) return false;
  std::memset(area, 0, count);
  return true;
}

bool KSPKCS5PaddingMode::Pad(uint8_t* area, uint32_t count) {
  if (!area || count == 0) return false;
  std::memset(area, static_cast<uint8_t>(count), count);
  return true;
}

} // namespace KSCR::AES
