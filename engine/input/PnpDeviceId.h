#pragma once
// Reading vendor and product numbers out of a plug-and-play device id
// ("HID\VID_045E&PID_028E&IG_00\..."): the hexadecimal field after a
// prefix, read as a four-wide "%X" conversion reads it.
#include <cstdint>

namespace KSUID {

// The field after the first `prefix` in `text`: whitespace skipped, then at
// most four characters counting an optional sign and an optional "0x", the
// rest hexadecimal digits; a minus negates (modulo 2^32). False, with 0,
// when the prefix is absent or no digit follows it.
bool ReadHexField(const char16_t* text, const char16_t* prefix, uint32_t* value);

// (product << 16) | vendor of a device id, each field 0 when unreadable.
uint32_t ProductIdOfDeviceId(const char16_t* deviceId);

} // namespace KSUID
