// The light archiver's schema lookups, value translation tables and byte dump.
#include <gtest/gtest.h>

#include <string>

#include "engine/serialize/light/KSSerializeLightArchiver.h"
#include "tests/support/ScopedPanicMode.h"
#include "tests/support/TestAllocator.h"

namespace {

using KSSL::KSSerializeLightArchiver;

TEST(KSSerializeLightArchiverTest, ClassesAreFoundByKeyInRegistrationOrder) {
  TestAllocator heap;
  KSSerializeLightArchiver archiver(&heap, 1, 1, 2);
  const char a = 0, b = 0, missing = 0;
  archiver.NewClass(16, 8, &a);
  KSSL::KSSerializeLightClass* second = archiver.NewClass(4, 0, &b);
  KSSL::KSSerializeLightClass* twin = archiver.NewClass(8, 0, &b);
  EXPECT_EQ(archiver.GetClassCount(), 3u);
  EXPECT_EQ(archiver.FindClass(&b), second) << "the first match";
  EXPECT_NE(twin, second);
  EXPECT_EQ(archiver.GetClassIndex(&b), 1u);
  EXPECT_EQ(archiver.GetClassIndex(&missing), 0xFFFFFFFFu);
  EXPECT_EQ(second->GetAlignment(), 4u) << "0 means 4";
}

TEST(KSSerializeLightArchiverTest, TranslationTablesKeepTheirFirstEntries) {
  TestAllocator heap;
  const size_t before = heap.liveBlocks;
  {
    KSSerializeLightArchiver archiver(&heap, 1, 1, 0);
    const char key = 0, otherKey = 0;
    archiver.AddTable(5, &key);
    archiver.AddTable(5, &otherKey); // a second table of the same id is never reached
    archiver.AddTableEntry(5, 0xABCDEF0123u, 7);
    archiver.AddTableEntry(5, 0x99, 7); // the code exists: kept
    archiver.AddTableEntry(5, 0xABCDEF0123u, 8);
    archiver.AddTableEntry(6, 1, 1); // no table: nothing
    EXPECT_EQ(archiver.TranslateCode(5, 7), 0xABCDEF0123u);
    EXPECT_EQ(archiver.TranslateCode(5, 8), 0xABCDEF0123u);
    EXPECT_EQ(archiver.FindTable(5)->TranslateValue(0xABCDEF0123u), 7u);
    EXPECT_EQ(archiver.FindTable(5)->TranslateValue(0x99), 7u) << "the value was new, so it went in";
    EXPECT_EQ(archiver.FindTable(5)->TranslateValue(0x12), 0u);
    EXPECT_EQ(archiver.TranslateCode(6, 1), 0u);
    EXPECT_EQ(archiver.TranslateCode(5, 9), 0u);
    EXPECT_EQ(archiver.FindTableId(&otherKey), 5);
    EXPECT_EQ(archiver.FindTableId(&heap), 0);
    EXPECT_EQ(archiver.FindTableKey(5), &key);
    EXPECT_EQ(archiver.FindTableKey(6), nullptr);
  }
  EXPECT_EQ(heap.liveBlocks, before) << "tables and maps go with the archiver";
}

TEST(KSSerializeLightArchiverTest, DumpBytesGroupsSixteenBytesPerLine) {
  TestAllocator heap;
  uint8_t bytes[18];
  for (uint8_t i = 0; i < 18; ++i)
    bytes[i] = static_cast<uint8_t>(i * 17);
  const KSTX::KSWString text = KSSerializeLightArchiver::DumpBytes(&heap, bytes, sizeof bytes);
  EXPECT_EQ(std::u16string(text.data(), text.size()), u"0011223344556677 8899AABBCCDDEEFF\r1021");
  EXPECT_TRUE(KSSerializeLightArchiver::DumpBytes(&heap, bytes, 0).empty());
}

TEST(KSSerializeLightArchiverTest, AnArchiverNeedsAContainerHeap) {
  TestAllocator plain(7003, 0x03);
  EXPECT_EQ(PanicMessageOf([&] { KSSerializeLightArchiver archiver(&plain, 1, 1, 0); }),
            "Tried to create container with incompatible heap.");
}

} // namespace
