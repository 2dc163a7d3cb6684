// Tests of the game's screen-shot entity: its commands, the capture paths
// (debug-report names, tiles sharing one date-time, unsafe names), the gamma
// table and the gamma bitmap writer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/graphics/entity/HGBasicCommands.h"
#include "engine/kernel/allocator/KSGraphicsAllocatorRegistry.h"
#include "engine/runtime/stream/KSMemoryOutputStream.h"
#include "game/render/PyrnScreenShotEntity.h"
#include "tests/game/render/RenderTestSupport.h"

namespace PyrnScreenShotEntityTest_test {
namespace {

using namespace NS_PYRN;

int g_second = 0;

KSDateTime TickingClock() {
  KSDateTime t;
  // 2027-03-04 05:06:s, the seconds advancing on every call.
  t.packed = (uint64_t{2027} << KSDateTime::kYearShift) | (uint64_t{3} << KSDateTime::kMonthShift) |
             (uint64_t{4} << KSDateTime::kDayShift) | (uint64_t{5} << KSDateTime::kHourShift) |
             (uint64_t{6} << KSDateTime::kMinuteShift) |
             (static_cast<uint64_t>(g_second++ % 60) << KSDateTime::kSecondShift);
  return t;
}

class ScreenShotTest : public render_test::RenderFixture {
protected:
  void SetUp() override {
    RenderFixture::SetUp();
    // The request's writer comes from the graphics memory model.
    previousModel = KSGetGfxMemoryModelAllocator(KSGetGraphicsAllocatorContext());
    KSSetGfxMemoryModelAllocator(KSGetGraphicsAllocatorContext(), heap.Get());
    previousClock = PyrnScreenShotEntity::Clock();
    PyrnScreenShotEntity::Clock() = &TickingClock;
    g_second = 7;
    handle = factory->CreatePyrnScreenShotEntity(0);
    Replay();
    entity = Find<PyrnScreenShotEntity>(handle);
    ASSERT_NE(entity, nullptr);
  }
  void TearDown() override {
    PyrnScreenShotEntity::Clock() = previousClock;
    PyrnScreenShotEntity::Destination() = 0;
    KSHG::RecordRelease(Recording(), handle);
    RenderFixture::TearDown();
    KSSetGfxMemoryModelAllocator(KSGetGraphicsAllocatorContext(), previousModel);
  }
  // The path a capture would write to.
  std::u16string Request() {
    KSTX::KSWString name(u"ScreenShot");
    KSHG::HGBitmapWriter* writer = nullptr;
    KSHG::HGScreenShotParams params = {nullptr, &name, &writer, 0};
    EXPECT_TRUE(entity->BuildRequest(&params));
    EXPECT_NE(writer, nullptr) << "the gamma writer";
    delete writer;
    return std::u16string(name.c_str());
  }
  void Name(std::u16string_view name) {
    PyrnScreenShotEntity::SetDebugReportName(Recording(), handle, name);
    Replay();
  }

  KSDateTime (*previousClock)() = nullptr;
  KSKR::KSAllocator* previousModel = nullptr;
  uint32_t handle = 0;
  PyrnScreenShotEntity* entity = nullptr;
};

TEST_F(ScreenShotTest, CommandsSetTheGammaPairAndTheTileIndex) {
  EXPECT_EQ(entity->GetGammaNumerator(), 2.2f);
  EXPECT_EQ(entity->GetGammaDenominator(), 1.8f);
  EXPECT_EQ(entity->GetHighQualityIndex(), -1);
  PyrnScreenShotEntity::SetGamma(Recording(), handle, 1.0f, 1.0f);
  PyrnScreenShotEntity::SetHighQualityIndex(Recording(), handle, 3);
  Replay();
  EXPECT_EQ(entity->GetGammaNumerator(), 1.0f);
  EXPECT_EQ(entity->GetHighQualityIndex(), 3);
}

TEST_F(ScreenShotTest, NormalShotsAreNamedByDateTimeAndTilesShareTileZerosTime) {
  EXPECT_EQ(Request(), u"cap_scrshot:/win_pyrn_270304_050607") << "index -1: no _HQSS_ part";
  PyrnScreenShotEntity::SetHighQualityIndex(Recording(), handle, 0);
  Replay();
  EXPECT_EQ(Request(), u"cap_scrshot:/win_pyrn_270304_050608_HQSS_0");
  for (int32_t tile : {1, 2}) {
    PyrnScreenShotEntity::SetHighQualityIndex(Recording(), handle, tile);
    Replay();
    EXPECT_EQ(Request(), u"cap_scrshot:/win_pyrn_270304_050608_HQSS_" + std::u16string(1, u'0' + tile));
  }
  PyrnScreenShotEntity::Destination() = 2;
  PyrnScreenShotEntity::SetHighQualityIndex(Recording(), handle, -1);
  Replay();
  EXPECT_EQ(Request().rfind(u"/dev_usb006/capture/win_pyrn_", 0), 0u);
}

TEST_F(ScreenShotTest, DebugReportNamesConcatenateAndAreUsedOnce) {
  Name(u"report_");
  Name(u"one");
  EXPECT_TRUE(entity->IsDebugReportPending());
  EXPECT_EQ(Request(), u"cap_dbgrep:/report_one");
  EXPECT_FALSE(entity->IsDebugReportPending());
  EXPECT_EQ(Request().rfind(u"cap_scrshot:/", 0), 0u) << "the next one is a normal shot";
  Name(u"");
  EXPECT_TRUE(entity->IsDebugReportPending()) << "the kept name is not empty";
}

TEST_F(ScreenShotTest, LongNamesStopAt63UnitsAndUnsafeNamesStayInTheMount) {
  const std::u16string forty(40, u'n');
  for (int i = 0; i < 3; ++i)
    Name(forty);
  EXPECT_EQ(entity->GetDebugReportName().size(), 63u);
  EXPECT_EQ(Request(), u"cap_dbgrep:/" + std::u16string(63, u'n'));

  const uint32_t other = factory->CreatePyrnScreenShotEntity(0);
  PyrnScreenShotEntity::SetDebugReportName(Recording(), other, u"../x\\..\\y");
  Replay();
  entity = Find<PyrnScreenShotEntity>(other);
  EXPECT_EQ(Request(), u"cap_dbgrep:/___x____y");
  KSHG::RecordRelease(Recording(), other);
}

TEST(ScreenShotGamma, EqualGammasGiveTheIdentityAndOthersThePower) {
  uint8_t table[256];
  BuildScreenShotGammaTable(1.8f, 1.8f, table);
  for (int i = 0; i < 256; ++i)
    ASSERT_EQ(table[i], i);
  BuildScreenShotGammaTable(2.2f, 1.8f, table);
  EXPECT_EQ(table[0], 0);
  EXPECT_EQ(table[255], 255);
  EXPECT_EQ(table[128], static_cast<uint8_t>(std::pow(128.0f / 255.0f, 2.2f / 1.8f) * 255.0f + 0.5f));
  EXPECT_LT(table[128], 128);
  BuildScreenShotGammaTable(2.2f, 0.0f, table);
  EXPECT_EQ(table[128], 128) << "a zero denominator keeps the image";
}

TEST(ScreenShotBitmap, WritesThroughTheTableInEachLayout) {
  uint8_t table[256];
  for (int i = 0; i < 256; ++i)
    table[i] = static_cast<uint8_t>(255 - i);
  const uint8_t three[] = {1, 2, 3, 4, 5, 6};
  const uint8_t four[] = {1, 2, 3, 9, 4, 5, 6, 9};
  struct Case {
    int32_t format;
    const uint8_t* pixels;
    uint8_t expected[6];
  };
  for (const Case& c : {Case{44, three, {254, 253, 252, 251, 250, 249}}, Case{45, four, {254, 253, 252, 251, 250, 249}},
                        Case{48, four, {254, 253, 252, 251, 250, 249}}}) {
    SCOPED_TRACE(c.format);
    KSIO::KSMemoryOutputStream out(static_cast<KSKR::KSAllocator*>(nullptr), 256, true);
    KSGR::KS_LOCKEDRECT rect = {0, const_cast<uint8_t*>(c.pixels)};
    ASSERT_TRUE(WritePyrnScreenShotBitmapTo(out, rect, c.format, 2, 1, table));
    const auto* bytes = static_cast<const uint8_t*>(out.GetData());
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[2], 54 + 8) << "one row of 2 pixels: 6 bytes and 2 of padding";
    EXPECT_EQ(bytes[18], 2);
    EXPECT_EQ(bytes[28], 24);
    if (c.format == 44) {
      // Stored red-green-blue: written reversed.
      const uint8_t reversed[6] = {252, 253, 254, 249, 250, 251};
      for (int i = 0; i < 6; ++i)
        EXPECT_EQ(bytes[54 + i], reversed[i]) << i;
    } else {
      for (int i = 0; i < 6; ++i)
        EXPECT_EQ(bytes[54 + i], c.expected[i]) << i;
    }
  }
  KSIO::KSMemoryOutputStream out(static_cast<KSKR::KSAllocator*>(nullptr), 64, true);
  KSGR::KS_LOCKEDRECT rect = {0, const_cast<uint8_t*>(three)};
  EXPECT_FALSE(WritePyrnScreenShotBitmapTo(out, rect, 12, 2, 1, table));
}

} // namespace
} // namespace PyrnScreenShotEntityTest_test
