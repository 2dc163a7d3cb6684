// Tests of the structured read-write buffer, its entity and the upload's
// exclusion against command-list execution on the immediate context.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/graphics/device/KSDrawContext.h"
#include "engine/graphics/resource/HGRWBufferEntity.h"
#include "engine/graphics/resource/KSRWBuffer.h"
#include "tests/engine/graphics/resource/ResourceTestSupport.h"

namespace {

using namespace KSHG;
using KSGR::KSRWBuffer;
namespace gpu = platform::gpu;
using resource_test::ResourceTest;

class RWBufferTest : public ResourceTest {
protected:
  KSRWBuffer* Make(uint32_t elementSize, uint32_t count, uint32_t flags) {
    KSRWBuffer* buffer = KSGR::KSCreateRWBuffer(device);
    EXPECT_NE(buffer, nullptr);
    if (buffer) created_ = buffer->Create(elementSize, count, flags);
    return buffer;
  }
  bool created_ = false;
};

TEST_F(RWBufferTest, FlagsChooseUsageAccessAndViews) {
  struct Case {
    uint32_t flags;
    gpu::Usage usage;
    uint32_t bind;
    uint32_t cpu;
    bool uav;
  };
  const uint32_t both = gpu::kBindShaderResource | gpu::kBindUnorderedAccess;
  for (const Case c :
       {Case{0, gpu::Usage::Default, both, 0, true}, Case{1, gpu::Usage::Default, both, gpu::kCpuAccessRead, true},
        Case{2, gpu::Usage::Dynamic, gpu::kBindShaderResource, gpu::kCpuAccessWrite, false}}) {
    KSRWBuffer* buffer = Make(16, 100, c.flags);
    ASSERT_TRUE(created_) << c.flags;
    const gpu::BufferDesc desc = buffer->GetD3DObject()->GetDesc();
    EXPECT_EQ(desc.byteWidth, 1600u);
    EXPECT_EQ(desc.usage, c.usage) << c.flags;
    EXPECT_EQ(desc.bindFlags, c.bind) << c.flags;
    EXPECT_EQ(desc.cpuAccessFlags, c.cpu) << c.flags;
    EXPECT_EQ(desc.miscFlags, uint32_t{gpu::kMiscBufferStructured});
    EXPECT_EQ(desc.structureByteStride, 16u);
    EXPECT_NE(buffer->GetShaderResourceView(), nullptr);
    EXPECT_EQ(buffer->GetUnorderedAccessView() != nullptr, c.uav) << c.flags;
    EXPECT_EQ(buffer->GetSize(), 1600u);
    EXPECT_EQ(buffer->GetFlags(), c.flags);
    KSGR::KSReleaseGfxObject(buffer);
  }
}

TEST_F(RWBufferTest, ResourceKindIsEighteenUnderBothNames) {
  KSRWBuffer* buffer = KSGR::KSCreateRWBuffer(device);
  EXPECT_EQ(buffer->GetResourceKind(), 18);
  EXPECT_EQ(buffer->GetResourceType(), 18);
  EXPECT_FALSE(buffer->IsCreated());
  KSGR::KSReleaseGfxObject(buffer);
}

TEST_F(RWBufferTest, RecreateOfADynamicBufferGivesAWritableOneWithBothViews) {
  KSRWBuffer* buffer = Make(16, 8, KSGR::KS_RWBUFFER_DYNAMIC);
  ASSERT_TRUE(buffer->Recreate(32, 4));
  EXPECT_EQ(buffer->GetFlags(), 0u);
  EXPECT_EQ(buffer->GetSize(), 128u);
  EXPECT_EQ(buffer->GetD3DObject()->GetDesc().usage, gpu::Usage::Default);
  EXPECT_NE(buffer->GetUnorderedAccessView(), nullptr);
  KSGR::KSReleaseGfxObject(buffer);
}

TEST_F(RWBufferTest, AFailedStepKeepsWhatWasMadeBefore) {
  gpu::InjectFailure(gpu::CallKind::CreateView, 1, 1); // the shader-resource view passes, the UAV fails
  KSRWBuffer* buffer = Make(16, 8, 0);
  EXPECT_FALSE(created_);
  EXPECT_TRUE(buffer->IsValid());
  EXPECT_NE(buffer->GetShaderResourceView(), nullptr);
  EXPECT_EQ(buffer->GetUnorderedAccessView(), nullptr);
  KSGR::KSReleaseGfxObject(buffer);
}

TEST_F(RWBufferTest, UploadWritesUpToTheSizeAndNothingBeyondOrOnAFailedMap) {
  KSRWBuffer* buffer = Make(4, 4, KSGR::KS_RWBUFFER_DYNAMIC);
  const uint8_t* bytes = nullptr;
  auto current = [&] { return bytes = buffer->GetD3DObject()->GetBytes(0); };
  std::vector<uint8_t> data(17);
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<uint8_t>(i + 1);
  buffer->Upload(data.data(), 16);
  ASSERT_EQ(std::memcmp(current(), data.data(), 16), 0);

  std::vector<uint8_t> other(17, 0x5A);
  buffer->Upload(other.data(), 17); // one byte more than the buffer
  EXPECT_EQ(std::memcmp(current(), data.data(), 16), 0);
  gpu::InjectFailure(gpu::CallKind::Map, 0, 1);
  buffer->Upload(other.data(), 4);
  EXPECT_EQ(std::memcmp(current(), data.data(), 16), 0);
  buffer->Upload(other.data()); // the whole size
  EXPECT_EQ(std::memcmp(current(), other.data(), 16), 0);
  KSGR::KSReleaseGfxObject(buffer);
}

TEST_F(RWBufferTest, UploadToAGpuWritableBufferLeavesItAlone) {
  KSRWBuffer* buffer = Make(4, 4, 0);
  const std::vector<uint8_t> data(16, 0x77);
  buffer->Upload(data.data(), 16);
  EXPECT_EQ(buffer->GetD3DObject()->GetBytes(0)[0], 0);
  KSGR::KSReleaseGfxObject(buffer);
}

TEST_F(RWBufferTest, AllocationFailureGivesNoBuffer) {
  allocators.objects.budget = 0;
  EXPECT_EQ(KSGR::KSCreateRWBuffer(device), nullptr);
}

// Command lists replay into the immediate context under the pool lock; an
// upload maps the same context under it, so the two never overlap.
TEST_F(RWBufferTest, UploadsAndCommandListExecutionTakeTurns) {
  KSRWBuffer* buffer = Make(64, 16, KSGR::KS_RWBUFFER_DYNAMIC);
#if defined(KS_TSAN) || defined(KS_SANITIZE)
  // Each recorded draw copies the stand-in's 1 MiB ring, which the
  // sanitizers make slow; fewer lists still overlap the uploads.
  constexpr int kRounds = 3;
#else
  constexpr int kRounds = 30;
#endif
  constexpr int kDrawsPerList = 16;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 0; i < kRounds; ++i) {
      KSGR::KSDrawContext* deferred = device->AcquireDeferredContext();
      if (!deferred) break;
      deferred->BeginFrame();
      for (int d = 0; d < kDrawsPerList; ++d)
        deferred->DrawUserPrimitives(KSGR::KS_PRIMITIVE_POINT_LIST, 1, "x", 1);
      deferred->EndFrame();
      device->ExecuteDeferredContexts();
    }
    done.store(true);
  });
  std::vector<uint8_t> data(buffer->GetSize());
  uint8_t last = 0;
  while (!done.load()) {
    std::memset(data.data(), ++last, data.size());
    buffer->Upload(data.data());
    std::this_thread::yield(); // lets the worker have the lock in between
  }
  worker.join();
  EXPECT_EQ(buffer->GetD3DObject()->GetBytes(0)[0], last);
  device->EndFrame(true);
  KSGR::KSReleaseGfxObject(buffer);
}

TEST_F(RWBufferTest, EntityKeepsItsFlagsWhileResizeRecreatesTheBuffer) {
  const uint64_t before = graphics_test::ThreadHeapAllocations();
  const uint32_t handle = CreateRWBufferEntity(&System(), 16, 10, KSGR::KS_RWBUFFER_DYNAMIC);
  EXPECT_EQ(graphics_test::ThreadHeapAllocations(), before) << "recording allocates nothing";
  Replay();
  HGRWBufferEntity* entity = Find<HGRWBufferEntity>(handle);
  ASSERT_NE(entity, nullptr);
  EXPECT_EQ(entity->GetTotalSize(), 160u);
  ASSERT_NE(entity->GetBuffer(), nullptr);
  EXPECT_TRUE(entity->GetBuffer()->IsValid());
  EXPECT_EQ(entity->GetBuffer()->GetRefCount(), 1);
  const std::vector<uint8_t> data(160, 9);
  entity->UploadAll(nullptr, data.data());
  EXPECT_EQ(entity->GetBuffer()->GetD3DObject()->GetBytes(0)[159], 9);

  entity->Resize(8, 3);
  EXPECT_EQ(entity->GetTotalSize(), 24u);
  EXPECT_EQ(entity->GetElementCount(), 3u);
  EXPECT_EQ(entity->GetFlags(), uint32_t{KSGR::KS_RWBUFFER_DYNAMIC});
  EXPECT_EQ(entity->GetBuffer()->GetFlags(), 0u);
  EXPECT_NE(entity->GetBuffer()->GetUnorderedAccessView(), nullptr);
  Release(handle);
  Replay();
  EXPECT_EQ(LiveDeviceObjects(), 0u);
}

TEST_F(RWBufferTest, EntityWithoutBufferIgnoresResizeAndUploads) {
  const uint32_t handle = CreateRWBufferEntity(&System(), 4, 4, KSGR::KS_RWBUFFER_DYNAMIC);
  allocators.objects.budget = 0;
  Replay();
  HGRWBufferEntity* entity = Find<HGRWBufferEntity>(handle);
  ASSERT_NE(entity, nullptr);
  EXPECT_EQ(entity->GetBuffer(), nullptr);
  const uint8_t data[16] = {};
  entity->Resize(4, 8);
  entity->Upload(nullptr, data, 16);
  entity->UploadAll(nullptr, data);
  EXPECT_EQ(entity->GetTotalSize(), 32u);
  Release(handle);
}

} // namespace
