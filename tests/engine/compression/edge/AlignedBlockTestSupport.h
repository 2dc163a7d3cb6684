#pragma once
// Shared by the tests of the two aligned-block profiles ("EDGE" and "PS4D"):
// their attribute texts, plain data with an incompressible block, and the
// readers made through the registry.
#include <string>

#include "engine/compression/KSCompressorRegistry.h"
#include "engine/compression/dcx/KSSimpleCompressionUtility.h"
#include "tests/engine/compression/support/DcxTestSupport.h"

namespace blocktest {

using dcxtest::Bytes;

struct Profile {
  const char* name;
  const char* algorithm; // attribute algorithm value
  const char (&tag)[4];
  char tableMagic[4];
};

inline const Profile kEdge{"EDGE", "deflate_edge", KSCM::KS_DCX_ALGORITHM_EDGE, {'E', 'g', 'd', 'T'}};
inline const Profile kPs4{"PS4D", "deflate_ps4", KSCM::KS_DCX_ALGORITHM_PS4ZLIB, {'Z', 'l', 'd', 'T'}};

inline std::string Attribute(const Profile& p, int level = 6) {
  return std::string("algorithm=") + p.algorithm + ";level=" + std::to_string(level);
}

// The configured form: seek-table flag, block size and alignment.
inline std::string Configured(const Profile& p, uint32_t blockSize, uint32_t alignment, int level = 6) {
  const char* third = p.tag[0] == 'E' ? "createSeekTable" : "table";
  return Attribute(p, level) + ";" + third + "=true;blocksize=" + std::to_string(blockSize) +
         ";alignsize=" + std::to_string(alignment);
}

// Text, with the second block (plain bytes block..2×block) incompressible.
inline Bytes Mixed(size_t n, size_t block) {
  Bytes out = dcxtest::Text(n);
  if (n > block) {
    const Bytes noise = dcxtest::Random(std::min(n, 2 * block) - block, static_cast<uint32_t>(n));
    std::copy(noise.begin(), noise.end(), out.begin() + static_cast<std::ptrdiff_t>(block));
  }
  return out;
}

// Bytes that compress to about half: each byte one of sixteen values.
inline Bytes HalfCompressible(size_t n) {
  Bytes out = dcxtest::Random(n, 77);
  for (uint8_t& b : out)
    b &= 0x0F;
  return out;
}

// A complete container made by the engine's DCX writer.
inline Bytes WriteContainer(const Bytes& plain, const std::string& attribute) {
  KSCM::KSSimpleCompressionUtility writer;
  if (!writer.SetAttribute(attribute.c_str(), nullptr)) return {};
  KSIO::KSMemoryOutputStream output(nullptr, 4096, true);
  if (!writer.OpenBufferToStream(plain.data(), static_cast<uint32_t>(plain.size()), &output)) return {};
  int32_t result;
  while ((result = writer.EncodeStep(0)) == 0) {
  }
  if (result != 1) return {};
  const uint8_t* data = static_cast<const uint8_t*>(output.GetData());
  return Bytes(data, data + writer.GetContainerSize());
}

} // namespace blocktest
