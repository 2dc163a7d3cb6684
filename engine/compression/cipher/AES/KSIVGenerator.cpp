// Implements KSIVGenerator: produces the 16-byte initialisation vector written in front of enciphered data.
#include "engine/compression/cipher/AES/KSIVGenerator.h"

#include <cstring>

#include "platform/os/process/Random.h"

namespace KSCR::AES {

bool KSNullIVGenerator::Generate(uint8_t* area, uint32_t count) {
  if (!area || count == 0) return false;
  std::memset(area, 0, count);
  return true;
}

bool KSMWCIVGenerator::Generate(uint8_t* area, uint32_t count) {
  if (!area || count == 0) return false;
  return platform::os::FillRandomBytes(area, count);
}

} // namespace KSCR::AES
