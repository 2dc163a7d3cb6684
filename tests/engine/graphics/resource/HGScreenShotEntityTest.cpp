// Tests of the frame-hook entity, the custom-command entity base, the
// screen-shot entity and its bitmap writer.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/graphics/resource/HGCommandDispatcherCustomEntity.h"
#include "engine/graphics/resource/HGCustomCommandEntity.h"
#include "engine/graphics/resource/HGScreenShotEntity.h"
#include "engine/graphics/resource/HGTextureEntity.h"
#include "engine/runtime/stream/KSMemoryOutputStream.h"
#include "platform/os/fs/Directory.h"
#include "tests/engine/graphics/resource/ResourceTestSupport.h"

namespace {

using namespace KSHG;
using resource_test::ResourceTest;

using FrameHookTest = ResourceTest;

TEST_F(FrameHookTest, BaseHooksGiveTheNeutralAnswers) {
  const uint32_t handle = CreateCommandDispatcherCustomEntity(&System());
  Replay();
  auto* hooks = Find<HGCommandDispatcherCustomEntity>(handle);
  ASSERT_NE(hooks, nullptr);
  HGPresentParameters parameters;
  std::memset(&parameters, 0xAB, sizeof parameters);
  EXPECT_EQ(hooks->SelectDrawPlan(0x80000123u), 0x80000123u);
  EXPECT_EQ(hooks->SelectPlan(7), 7u);
  EXPECT_TRUE(hooks->ShouldExecuteDrawPlan());
  EXPECT_TRUE(hooks->MayDraw());
  EXPECT_EQ(hooks->GetPresentInterval(), 0);
  EXPECT_EQ(hooks->PresentInterval(), 0);
  EXPECT_TRUE(hooks->UsesSingleVBlankWait());
  EXPECT_TRUE(hooks->NoWait());
  EXPECT_EQ(hooks->GetTargetVBlank(41), 41u);
  EXPECT_EQ(hooks->TargetVblank(0xFFFFFFFFu), 0xFFFFFFFFu);
  EXPECT_TRUE(hooks->ShouldPresent());
  EXPECT_FALSE(hooks->GetPresentParameters(&parameters));
  EXPECT_FALSE(hooks->PresentParams(&parameters));
  EXPECT_EQ(parameters.bytes[0], 0xAB);
  EXPECT_EQ(parameters.bytes[39], 0xAB) << "the block is left untouched";
  Release(handle);
}

TEST_F(FrameHookTest, InstallationHoldsOneReference) {
  const uint32_t first = CreateCommandDispatcherCustomEntity(&System());
  const uint32_t second = CreateCommandDispatcherCustomEntity(&System());
  Replay();
  auto* a = Find<HGCommandDispatcherCustomEntity>(first);
  auto* b = Find<HGCommandDispatcherCustomEntity>(second);
  System().SetCommandDispatcherCustomEntity(a);
  EXPECT_EQ(a->GetReferenceCount(), 2);
  System().SetCustomDispatcherEntity(a); // the installed one again
  EXPECT_EQ(a->GetReferenceCount(), 2);
  System().SetCommandDispatcherCustomEntity(b);
  EXPECT_EQ(a->GetReferenceCount(), 1);
  EXPECT_EQ(System().GetCommandDispatcherCustomEntity(), b);
  Release(second); // the system's reference keeps it alive
  Replay();
  ASSERT_EQ(System().GetEntity(second), b);
  System().SetCommandDispatcherCustomEntity(nullptr);
  EXPECT_EQ(System().GetEntity(second), nullptr) << "uninstalling released the last reference";
  EXPECT_EQ(System().GetCommandDispatcherCustomEntity(), nullptr);
  // Teardown releases whatever is installed.
  System().SetCommandDispatcherCustomEntity(a);
  Release(first);
}

class CountingCommand : public HGCustomCommandEntity {
public:
  using HGCustomCommandEntity::HGCustomCommandEntity;
  void Execute(HGDrawContext* context, uint32_t value) override {
    ++calls;
    lastValue = value;
    lastContext = context;
  }
  int calls = 0;
  uint32_t lastValue = 1;
  HGDrawContext* lastContext = nullptr;
};

class CountingCommandSeed : public HGCustomCommandEntitySeed {
public:
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override {
    return HGNewEntity<CountingCommand>(system, handle);
  }
};

TEST_F(FrameHookTest, CustomCommandsRunTheDerivedExecuteAndTheBasicKinds) {
  const uint32_t handle = HGRecordCreate<CountingCommandSeed>(&System(), {});
  Replay();
  HGCustomCommandEntity* entity = Find<HGCustomCommandEntity>(handle);
  ASSERT_NE(entity, nullptr);
  entity->Execute(nullptr, 0);
  EXPECT_EQ(static_cast<CountingCommand*>(entity)->calls, 1);
  EXPECT_EQ(static_cast<CountingCommand*>(entity)->lastValue, 0u);
  RecordAddRef(System().GetCommandBuffer(), handle);
  Replay();
  EXPECT_EQ(entity->GetReferenceCount(), 2);
  Release(handle);
  Release(handle);
}

// Records the hooks it sees and what the parameters held.
class ProbeScreenShot : public HGScreenShotEntity {
public:
  using HGScreenShotEntity::HGScreenShotEntity;
  bool PrepareCapture(HGScreenShotParams* params) override {
    ++prepares;
    texture = params->texture;
    name = params->baseName ? std::u16string(params->baseName->c_str()) : u"";
    writer = params->writer ? *params->writer : nullptr;
    return prepareAnswer;
  }
  void PerformCapture(HGScreenShotParams* params) override {
    ++performs;
    if (takeWriter) {
      taken = *params->writer;
      *params->writer = nullptr;
    }
  }
  int prepares = 0, performs = 0;
  bool prepareAnswer = true, takeWriter = false;
  KSGR::KSTextureBase* texture = nullptr;
  std::u16string name;
  HGBitmapWriter* writer = nullptr;
  HGBitmapWriter* taken = nullptr;
};

class ProbeScreenShotSeed : public HGScreenShotEntitySeed {
public:
  using HGScreenShotEntitySeed::HGScreenShotEntitySeed;
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override {
    return HGNewEntity<ProbeScreenShot>(system, handle, GetTextureHandle());
  }
};

using ScreenShotTest = ResourceTest;

TEST_F(ScreenShotTest, CaptureWithoutTextureCallsNoHookAndKindSeventyOneSetsIt) {
  const uint32_t texture = CreateTexture2DEntity(&System(), 4, 2, kHGScreenShotFormatBGRA, 1, nullptr);
  const uint32_t handle = HGRecordCreate<ProbeScreenShotSeed>(&System(), {}, 0u);
  Replay();
  auto* shot = static_cast<ProbeScreenShot*>(System().GetEntity(handle));
  shot->Capture();
  EXPECT_EQ(shot->prepares, 0);
  EXPECT_EQ(model.allocations, 0u) << "no writer was made";

  RecordSetScreenShotTexture(System().GetCommandBuffer(), handle, texture);
  Replay();
  EXPECT_EQ(shot->GetTextureHandle(), texture);
  shot->Capture();
  EXPECT_EQ(shot->prepares, 1);
  EXPECT_EQ(shot->performs, 1);
  EXPECT_EQ(shot->texture, Find<HGTextureEntity>(texture)->GetTexture2D());
  EXPECT_EQ(shot->name, u"ScreenShot");
  EXPECT_NE(shot->writer, nullptr);
  EXPECT_EQ(model.liveBlocks, 0u) << "Capture destroyed the writer it still held";

  shot->prepareAnswer = false;
  shot->Capture();
  EXPECT_EQ(shot->performs, 1);
  shot->prepareAnswer = true;
  shot->takeWriter = true;
  shot->Capture();
  ASSERT_NE(shot->taken, nullptr);
  EXPECT_EQ(model.liveBlocks, 1u) << "a hook that took the writer owns it";
  HGBitmapWriter* copy = shot->taken->Clone();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(model.liveBlocks, 2u);
  delete copy;
  delete shot->taken;
  Release(handle);
  Release(texture);
}

TEST_F(ScreenShotTest, AWriterWithoutMemoryIsNullAndTheHooksStillRun) {
  const uint32_t texture = CreateTexture2DEntity(&System(), 4, 2, kHGScreenShotFormatBGRA, 1, nullptr);
  const uint32_t handle = HGRecordCreate<ProbeScreenShotSeed>(&System(), {}, texture);
  Replay();
  model.budget = 0;
  auto* shot = static_cast<ProbeScreenShot*>(System().GetEntity(handle));
  shot->Capture();
  EXPECT_EQ(shot->prepares, 1);
  EXPECT_EQ(shot->writer, nullptr);
  Release(handle);
  Release(texture);
}

TEST_F(ScreenShotTest, PlainCreatorAndStaleTextureHandles) {
  const uint32_t texture = CreateTexture2DEntity(&System(), 4, 2, kHGScreenShotFormatBGRA, 1, nullptr);
  const uint32_t handle = CreateScreenShotEntity(&System(), texture);
  Replay();
  HGScreenShotEntity* shot = Find<HGScreenShotEntity>(handle);
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->GetTextureHandle(), texture);
  shot->Capture();
  Release(texture);
  Replay();
  shot->Capture(); // a dead texture counts as none
  Release(handle);
}

// Bytes of a 4-byte-per-pixel image whose pixel (x, y) is (x, y, 0x80 + x, 0xEE).
std::vector<uint8_t> Image(uint32_t width, uint32_t height, uint32_t pitch, uint32_t pixelBytes) {
  std::vector<uint8_t> image(size_t{pitch} * height, 0x11);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = &image[size_t{y} * pitch + size_t{x} * pixelBytes];
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y);
      p[2] = static_cast<uint8_t>(0x80 + x);
      if (pixelBytes == 4) p[3] = 0xEE;
    }
  return image;
}

std::vector<uint8_t> Written(KSIO::KSMemoryOutputStream& out) {
  const uint8_t* data = static_cast<const uint8_t*>(out.GetData());
  return data ? std::vector<uint8_t>(data, data + out.Tell()) : std::vector<uint8_t>();
}

uint32_t U32(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t value;
  std::memcpy(&value, &bytes[at], 4);
  return value;
}

TEST(ScreenShotBitmapTest, ThreeByTwoBgraGivesTheExactFile) {
  std::vector<uint8_t> image = Image(3, 2, 12, 4);
  KSIO::KSMemoryOutputStream out(static_cast<KSKR::KSAllocator*>(nullptr), 256);
  ASSERT_TRUE(WriteScreenShotBitmapTo(out, {12, image.data()}, kHGScreenShotFormatBGRA, 3, 2));
  const std::vector<uint8_t> header = {'B', 'M', 78,   0,    0, 0, 0,    0,    0, 0, 54, 0, 0, 0, 40, 0, 0,  0,
                                       3,   0,   0,    0,    2, 0, 0,    0,    1, 0, 24, 0, 0, 0, 0,  0, 24, 0,
                                       0,   0,   0x12, 0x0B, 0, 0, 0x12, 0x0B, 0, 0, 0,  0, 0, 0, 0,  0, 0,  0};
  const std::vector<uint8_t> rows = {0, 1, 0x80, 1, 1, 0x81, 2, 1, 0x82, 0, 0, 0,
                                     0, 0, 0x80, 1, 0, 0x81, 2, 0, 0x82, 0, 0, 0};
  std::vector<uint8_t> expected = header;
  expected.insert(expected.end(), rows.begin(), rows.end());
  EXPECT_EQ(Written(out), expected);
}

TEST(ScreenShotBitmapTest, RowSizesFormatsAndPitch) {
  struct Case {
    int32_t format;
    uint32_t width, height, pitch, pixelBytes;
    uint32_t rowBytes; // 0: no file
  };
  const Case cases[] = {
      {kHGScreenShotFormatBGRA, 4, 3, 16, 4, 12}, // no padding
      {kHGScreenShotFormatBGRA, 3, 2, 12, 4, 12}, // three pad bytes
      {kHGScreenShotFormatBGRX, 1, 2, 4, 4, 4},   // one pad byte
      {kHGScreenShotFormatBGR, 2, 2, 6, 3, 8},    // three-byte source pixels
      {kHGScreenShotFormatBGRA, 2, 3, 32, 4, 8},  // a read-back pitch wider than the row
      {kHGScreenShotFormatBGRA, 5, 1, 0, 4, 16},  // no pitch: tightly packed
      {46, 2, 2, 8, 4, 0},                        // another format
      {kHGScreenShotFormatBGRA, 0, 0, 4, 4, 4},   // 0 by 0 counts as 1 by 1
  };
  for (const Case& c : cases) {
    const uint32_t w = c.width ? c.width : 1, h = c.height ? c.height : 1;
    const uint32_t pitch = c.pitch ? c.pitch : w * c.pixelBytes;
    std::vector<uint8_t> image = Image(w, h, pitch, c.pixelBytes);
    KSIO::KSMemoryOutputStream out(static_cast<KSKR::KSAllocator*>(nullptr), 64);
    const bool written =
        WriteScreenShotBitmapTo(out, {static_cast<int32_t>(c.pitch), image.data()}, c.format, c.width, c.height);
    const std::vector<uint8_t> bytes = Written(out);
    EXPECT_EQ(written, c.rowBytes != 0) << c.format << " " << c.width;
    if (!c.rowBytes) {
      EXPECT_TRUE(bytes.empty());
      continue;
    }
    ASSERT_EQ(bytes.size(), 54u + c.rowBytes * h) << c.width;
    EXPECT_EQ(U32(bytes, 2), bytes.size());
    EXPECT_EQ(U32(bytes, 18), w);
    EXPECT_EQ(U32(bytes, 22), h);
    EXPECT_EQ(U32(bytes, 34), c.rowBytes * h);
    for (uint32_t row = 0; row < h; ++row)
      for (uint32_t x = 0; x < w; ++x) {
        const uint8_t* p = &bytes[54 + size_t{row} * c.rowBytes + x * 3];
        EXPECT_EQ(p[0], x);
        EXPECT_EQ(p[1], h - 1 - row) << "rows are stored bottom-up at their pitch";
        EXPECT_EQ(p[2], 0x80 + x);
      }
  }
}

// Counts the writes a stream receives.
class CountingStream : public KSIO::KSMemoryOutputStream {
public:
  using KSMemoryOutputStream::KSMemoryOutputStream;
  uint64_t Write(const void* data, uint64_t size) override {
    sizes.push_back(size);
    return KSMemoryOutputStream::Write(data, size);
  }
  std::vector<uint64_t> sizes;
};

TEST(ScreenShotBitmapTest, PixelsGoOutInBlocksOfAtMost1024) {
  const uint32_t width = 2500, height = 2;
  std::vector<uint8_t> image = Image(width, height, width * 4, 4);
  CountingStream out(static_cast<KSKR::KSAllocator*>(nullptr), 1u << 16);
  ASSERT_TRUE(WriteScreenShotBitmapTo(out, {static_cast<int32_t>(width * 4), image.data()}, kHGScreenShotFormatBGRA,
                                      width, height));
  const std::vector<uint64_t> row = {3072, 3072, 452 * 3};
  std::vector<uint64_t> expected = {1, 1, 12, 40};
  for (uint32_t r = 0; r < height; ++r)
    expected.insert(expected.end(), row.begin(), row.end());
  EXPECT_EQ(out.sizes, expected);
}

TEST(ScreenShotBitmapTest, AFullHdShotTakesTwoWritesPerRow) {
  const uint32_t width = 1920, height = 1080;
  std::vector<uint8_t> image(size_t{width} * height * 4, 0x5A);
  CountingStream out(static_cast<KSKR::KSAllocator*>(nullptr), 1u << 16);
  ASSERT_TRUE(WriteScreenShotBitmapTo(out, {static_cast<int32_t>(width * 4), image.data()}, kHGScreenShotFormatBGRA,
                                      width, height));
  ASSERT_EQ(out.sizes.size(), 4u + 2u * height) << "four header pieces, then 1,024 and 896 pixels a row";
  EXPECT_EQ(out.sizes[4], 3072u);
  EXPECT_EQ(out.sizes[5], 896u * 3);
  EXPECT_EQ(out.sizes.back(), 896u * 3);
}

class ScreenShotFileTest : public ResourceTest {
protected:
  void SetUp() override {
    ResourceTest::SetUp();
    ASSERT_TRUE(platform::os::CreateTemporaryFolder("morvath-shot-", folder_));
  }
  void TearDown() override {
    platform::os::RemoveTree(folder_.c_str());
    ResourceTest::TearDown();
  }
  std::string folder_;
};

TEST_F(ScreenShotFileTest, TheWriterFunctorWritesBaseNameDotBmp) {
  struct Case {
    int32_t format;
    bool file;
  };
  for (const Case c : {Case{kHGScreenShotFormatBGRA, true}, Case{57, false}}) {
    KSGR::KSTexture2D* texture = System().NewTexture2D();
    ASSERT_TRUE(texture->Create(3, 2, 1, c.format, 1, nullptr));
    const std::string base = folder_ + "/shot" + std::to_string(c.format);
    const std::u16string wide(base.begin(), base.end());
    const KSTX::KSWString name(wide.c_str());
    HGLockedImageInfo info = {texture, &name};
    std::vector<uint8_t> image = Image(3, 2, 12, 4);
    KSGR::KS_LOCKEDRECT rect = {12, image.data()};
    HGBitmapWriter* writer = MakeScreenShotBitmapWriter();
    ASSERT_NE(writer, nullptr);
    writer->Invoke(&rect, &info);
    delete writer;
    std::ifstream file(base + ".bmp", std::ios::binary);
    EXPECT_EQ(file.is_open(), c.file) << c.format;
    if (c.file) {
      const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      ASSERT_EQ(bytes.size(), 78u);
      EXPECT_EQ(bytes[0], 'B');
      EXPECT_EQ(bytes[54 + 1], 1) << "the last source row comes first";
    }
    KSGR::KSReleaseGfxObject(texture);
  }
}

} // namespace
