// Tests of the font registry, the fallback order and the font side of the
// text system.
#include <gtest/gtest.h>

#include "engine/graphics/text/KSFontRegistry.h"
#include "engine/graphics/text/KSUnknownLetterFontData.h"
#include "tests/engine/graphics/device/DeviceTestSupport.h"
#include "tests/engine/graphics/text/TextTestSupport.h"

namespace {
using namespace text_test;

// Counts lock and unlock calls and whether the lock is held.
class CountingLock : public KSKR::KSSyncObject {
public:
  bool IsCreated() override { return true; }
  int32_t Lock(int32_t timeout) override {
    EXPECT_EQ(timeout, KSKR::KS_INFINITE);
    EXPECT_FALSE(held);
    held = true;
    ++locks;
    return 0;
  }
  int32_t TryLock() override { return Lock(KSKR::KS_INFINITE); }
  int32_t Unlock() override {
    EXPECT_TRUE(held);
    held = false;
    return 0;
  }
  bool held = false;
  int32_t locks = 0;
};

class RegistryTest : public testing::Test {
protected:
  KSGR::KSFontData* NewFont() {
    KSGR::KSFontData* font = KSGR::KSFontDataFactory(&allocator).CreateUnknownLetter();
    font->Ref();
    return font;
  }
  TestAllocator allocator{7502};
  CountingLock lock;
};

TEST_F(RegistryTest, AnIdIsRegisteredOnceAndEveryOperationLocks) {
  KSGR::KSFontData* first = NewFont();
  KSGR::KSFontData* second = NewFont();
  {
    KSGR::KSFontRegistry registry(&allocator, &lock);
    EXPECT_FALSE(registry.Unregister(7));
    EXPECT_FALSE(registry.Register(3, nullptr));
    EXPECT_TRUE(registry.Register(5, first));
    EXPECT_FALSE(registry.Register(5, second));
    EXPECT_EQ(registry.Find(5), first);
    EXPECT_EQ(registry.Find(6), nullptr);
    EXPECT_EQ(first->GetRefCount(), 2);
    EXPECT_EQ(second->GetRefCount(), 1);
    EXPECT_TRUE(registry.Register(-1, second));
    EXPECT_TRUE(registry.Register(2, second));
    std::vector<int32_t> ids;
    registry.ForEach([&](int32_t id, KSGR::KSFontData*) {
      EXPECT_TRUE(lock.held);
      ids.push_back(id);
    });
    EXPECT_EQ(ids, (std::vector<int32_t>{-1, 2, 5}));
    EXPECT_TRUE(registry.Unregister(2));
    EXPECT_FALSE(registry.Unregister(2));
    EXPECT_EQ(second->GetRefCount(), 2);
    EXPECT_EQ(lock.locks, 10);
    EXPECT_FALSE(lock.held);
  }
  EXPECT_EQ(first->GetRefCount(), 1);
  EXPECT_EQ(second->GetRefCount(), 1);
  first->Unref();
  second->Unref();
  EXPECT_EQ(allocator.liveBlocks, 0u);
}

class FallbackTest : public TextFixture {};

TEST_F(FallbackTest, TheReplacementCodeComesBeforeTheUnknownLetterFont) {
  ASSERT_TRUE(System().RegisterUnknownLetterFont(nullptr));
  // 0x4E01 is missing from the fixture font; '?' is there.
  std::vector<KSGR::KSGlyph> glyphs = Glyphs(u"\u4E01");
  ASSERT_EQ(glyphs.size(), 1u);
  EXPECT_EQ(glyphs[0].fontId, -1);
  EXPECT_EQ(glyphs[0].code, 0x4E01u);
  EXPECT_EQ(glyphs[0].glyph, nullptr);
  // The unit glyph becomes a square of the font size.
  EXPECT_FLOAT_EQ(glyphs[0].x[1] - glyphs[0].x[0], 20.0f);
  EXPECT_FLOAT_EQ(glyphs[0].y[2] - glyphs[0].y[0], 20.0f);

  System().SetReplacementCode(0x3F);
  EXPECT_EQ(Registry().Find(-1), nullptr);
  glyphs = Glyphs(u"\u4E01");
  ASSERT_EQ(glyphs.size(), 1u);
  EXPECT_EQ(glyphs[0].code, 0x3Fu);
  EXPECT_EQ(glyphs[0].fontId, 0);
  EXPECT_NE(glyphs[0].glyph, nullptr);

  // A code that neither resolves: with no unknown-letter font, no glyph.
  KSGR::KSFontData* font = Registry().Find(0);
  font->Ref();
  Registry().Unregister(0);
  Bytes noQuestion = FixtureFont();
  font_writers::Put32(noQuestion, 32 + 24, 0x3E); // '?' becomes '>'
  KSGR::KSFontData* other = KSGR::KSFontDataFactory(&allocator).CreateCCM2(noQuestion.data(), noQuestion.size());
  Registry().Register(0, other);
  EXPECT_TRUE(Glyphs(u"\u4E01").empty());
  EXPECT_EQ(Glyphs(u"A\u4E01B").size(), 2u);
  font->Unref();
}

TEST_F(FallbackTest, AnUnregisteredFontBuildsNothingButMeasuresUnknownLetters) {
  ASSERT_TRUE(System().RegisterUnknownLetterFont(nullptr));
  Context().fontId = 9;
  EXPECT_TRUE(Glyphs(u"AB").empty());
  KSGR::KSTextRect rect;
  Processor().Measure(&rect, u"ABx", false);
  EXPECT_FLOAT_EQ(rect.right - rect.left, 60.0f);
}

TEST_F(FallbackTest, TheBuiltInPackGivesTheUnknownLetterFontItsTexture) {
  device_test::ScopedGraphicsAllocators allocators;
  platform::gpu::SetGpuConfig(platform::gpu::GpuConfig());
  KSGR::KSSDObjectFactory* factory = KSGR::KSCreateSDObjectFactory();
  KSGR::KSDrawDevice* device = KSGR::KSCreateDrawDevice(factory);
  ASSERT_TRUE(device->Setup(nullptr));
  ASSERT_TRUE(device->Initialize(device_test::ZeroParams()));
  ASSERT_TRUE(System().RegisterBuiltInUnknownLetterFont(device));
  auto* font = static_cast<KSGR::KSUnknownLetterFontData*>(Registry().Find(-1));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font, System().GetUnknownLetterFont());
  EXPECT_EQ(font->GetFontHeight(), 32);
  KSGR::KSTexture2D* texture = nullptr;
  EXPECT_FALSE(font->GetTexture(1, &texture, 0));
  ASSERT_TRUE(font->GetTexture(0, &texture, 0));
  EXPECT_EQ(texture->GetMipCount(), 6u);
  KSGR::KSReleaseGfxObject(texture);
  System().Reset();
  EXPECT_EQ(Registry().Find(-1), nullptr);
  KSGR::KSReleaseGfxObject(device);
  KSGR::KSReleaseGfxObject(factory);
  EXPECT_EQ(platform::gpu::LiveObjectTotal(), 0u);
}

} // namespace
