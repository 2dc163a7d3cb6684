#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "engine/io/archive/KSRebaseOffset32.h"

namespace {

int32_t FieldOf(const uint8_t* at) {
  int32_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

void SetField(uint8_t* at, int32_t value) { std::memcpy(at, &value, sizeof value); }

TEST(KSRebaseOffset32Test, FieldsCountFromTheirRecordAfterwards) {
  alignas(8) uint8_t block[256] = {};
  uint8_t* record = block + 64;
  uint8_t* field = record + 5; // fields need not be aligned
  SetField(field, 200);
  uint8_t* target = KSRebaseOffset32(record, field, block, false);
  EXPECT_EQ(target, block + 200);
  EXPECT_EQ(FieldOf(field), 200 - 64);
  EXPECT_EQ(record + FieldOf(field), block + 200);
  // Rebasing again moves the field again: each field is rebased once.
  KSRebaseOffset32(record, field, block, false);
  EXPECT_EQ(FieldOf(field), 200 - 64 - 64);
}

TEST(KSRebaseOffset32Test, OwnerAtTheBaseKeepsTheValue) {
  alignas(8) uint8_t block[64] = {};
  SetField(block + 8, 40);
  EXPECT_EQ(KSRebaseOffset32(block, block + 8, block, false), block + 40);
  EXPECT_EQ(FieldOf(block + 8), 40);
}

TEST(KSRebaseOffset32Test, ZeroMeansNothingOnlyWhenAsked) {
  alignas(8) uint8_t block[128] = {};
  uint8_t* record = block + 96;
  SetField(record, 0);
  EXPECT_EQ(KSRebaseOffset32(record, record, block, true), nullptr);
  EXPECT_EQ(FieldOf(record), 0);
  // Without keepZero a 0 refers to the block's start.
  EXPECT_EQ(KSRebaseOffset32(record, record, block, false), block);
  EXPECT_EQ(FieldOf(record), -96);
}

TEST(KSRebaseOffset32Test, NegativeValuesAndDistantOwners) {
  alignas(8) uint8_t block[128] = {};
  uint8_t* record = block + 100;
  SetField(record, -8);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(KSRebaseOffset32(record, record, block + 16, false)),
            reinterpret_cast<uintptr_t>(block) + 8);
  EXPECT_EQ(FieldOf(record), -92);
  // The field may lie outside its owner; only the owner's address counts.
  alignas(8) uint8_t elsewhere[8] = {};
  SetField(elsewhere, 12);
  EXPECT_EQ(KSRebaseOffset32(record, elsewhere, block, false), block + 12);
  EXPECT_EQ(FieldOf(elsewhere), 12 - 100);
}

} // namespace
