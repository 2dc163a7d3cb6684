// Fuzz target: device ids of any content go through the field reader.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/input/PnpDeviceId.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char16_t> text(size / 2 + 1, 0);
  for (size_t i = 0; i + 1 < size; i += 2)
    text[i / 2] = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  uint32_t value = 0;
  KSUID::ReadHexField(text.data(), u"VID_", &value);
  KSUID::ReadHexField(text.data(), u"PID_", &value);
  KSUID::ProductIdOfDeviceId(text.data());
  return 0;
}
