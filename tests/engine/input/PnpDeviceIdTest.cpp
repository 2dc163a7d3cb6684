// Tests of the device-id field reader: the four-wide hexadecimal rules.
#include "engine/input/PnpDeviceId.h"

#include <gtest/gtest.h>

namespace pnp_device_id_test {

namespace {

TEST(PnpDeviceIdTest, FieldsFollowTheFourWideHexRules) {
  const struct {
    const char16_t* text;
    bool ok;
    uint32_t value;
  } cases[] = {
      {u"HID\\VID_045E&PID_028E&IG_00", true, 0x045E},
      {u"VID_045e", true, 0x045E},
      {u"VID_12345", true, 0x1234}, // four wide
      {u"VID_12G4", true, 0x12},    // stops at a non-digit
      {u"VID_G123", false, 0},      // no digit
      {u"VID_", false, 0},          // truncated
      {u"VID", false, 0},           // no prefix
      {u"HID\\PID_028E", false, 0}, // no "VID_"
      {u"VID_  7F", true, 0x7F},    // leading spaces are skipped, not counted
      {u"VID_0x1F", true, 0x1F},    // "0x" counts in the width
      {u"VID_0x1F2", true, 0x1F},
      {u"VID_0x", true, 0}, // the zero of "0x" is a digit
      {u"VID_0xZ", true, 0},
      {u"VID_+12", true, 0x12},
      {u"VID_-1", true, 0xFFFFFFFFu}, // a sign negates modulo 2^32
      {u"VID_-", false, 0},
      {u"VID_-0x1", true, 0xFFFFFFFFu},     // sign and "0x" leave one digit
      {u"VID_ABCD&VID_1111", true, 0xABCD}, // the first one counts
  };
  for (const auto& c : cases) {
    uint32_t value = 99;
    EXPECT_EQ(KSUID::ReadHexField(c.text, u"VID_", &value), c.ok);
    EXPECT_EQ(value, c.value);
  }
}

TEST(PnpDeviceIdTest, ProductIdsCombineProductHighAndVendorLowWithZeroForUnreadableFields) {
  EXPECT_EQ(KSUID::ProductIdOfDeviceId(u"HID\\VID_045E&PID_028E&IG_00\\7"), 0x028E045Eu);
  EXPECT_EQ(KSUID::ProductIdOfDeviceId(u"HID\\PID_028E&IG_00"), 0x028E0000u);
  EXPECT_EQ(KSUID::ProductIdOfDeviceId(u"HID\\VID_045E&PID_&IG_00"), 0x0000045Eu);
  EXPECT_EQ(KSUID::ProductIdOfDeviceId(u""), 0u);
}

} // namespace

} // namespace pnp_device_id_test
