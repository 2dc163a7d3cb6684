// Tests of the GPU time markers: the two plans against a golden node list,
// the query-pair states over frames (including a frame without the end
// plan), results read one frame late from the stand-in's timestamps, and the
// conversion to nanoseconds.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "engine/graphics/device/KSStandardRenderStates.h"
#include "engine/graphics/draw/HGDrawContext.h"
#include "engine/graphics/entity/HGBasicCommands.h"
#include "engine/graphics/plan/HGDrawPlanEntity.h"
#include "game/render/PyrnGPUTimeMarker.h"
#include "game/render/PyrnSceneEntity.h"
#include "game/render/RenderTargetManImp.h"
#include "tests/game/render/RenderTestSupport.h"

namespace PyrnGPUTimeMarkerTest_test {
namespace {

using namespace NS_PYRN;

class GpuMarkerTest : public render_test::RenderFixture {
protected:
  GpuMarkerTest() { entityCount = 512; }
  void SetUp() override {
    RenderFixture::SetUp();
    info = factory->CreatePyrnHgInfoEntity();
    environment->RegisterEntity(kDrawEnvSlotHgInfo, info);
    RecordSetHgInfoTarget(Recording(), info, &record);
    Replay();
  }
  void TearDown() override {
    environment->UnregisterEntity(kDrawEnvSlotHgInfo);
    KSHG::RecordRelease(Recording(), info);
    Replay();
    RenderFixture::TearDown();
  }
  // One pass of the marker entity at the stage, in its own device context
  // that the device executes at End.
  void Pass(PyrnGPUTimeMarkerEntity* entity, int32_t stage) {
    KSHG::HGDrawContext context(system, device);
    context.Begin();
    context.SetDrawStage(stage);
    entity->Draw(context, 0);
    context.End();
  }
  uint32_t info = 0;
  PyrnHgInfo record;
};

TEST_F(GpuMarkerTest, BothPlansMatchTheGoldenNodeList) {
  std::optional<RenderTargetManImp> targets;
  targets.emplace(*factory, 64, 32);
  {
    PyrnGPUTimeMarker marker(1, *factory, *targets, 64.0f, 32.0f);
    Replay();
    ASSERT_NE(Find<PyrnGPUTimeMarkerEntity>(marker.GetEntityHandle()), nullptr);
    EXPECT_EQ(Find<PyrnGPUTimeMarkerEntity>(marker.GetEntityHandle())->GetId(), 1);
    EXPECT_EQ(Find<PyrnGPUTimeMarkerEntity>(marker.GetEntityHandle())->GetDrawStageMask(), kGpuMarkerStageMask);
    for (uint32_t plan : {marker.GetStartPlanHandle(), marker.GetEndPlanHandle()}) {
      auto* entity = Find<KSHG::HGDrawPlanEntity>(plan);
      ASSERT_NE(entity, nullptr);
      std::vector<uint32_t> kinds;
      for (uint32_t i = 0; i < entity->GetNodeCount(); ++i) {
        const KSHG::HGDrawPlan* node = entity->GetNode(i);
        kinds.push_back((static_cast<uint32_t>(node->GetCategory()) << 16) | static_cast<uint32_t>(node->GetId()));
      }
      EXPECT_EQ(kinds, (std::vector<uint32_t>{0x10001, 0x30011, 0x10002, 0x30016, 0x30019, 0x10004, 0x3000D, 0x10005,
                                              0x20005, 0x20004, 0x20002, 0x20001}))
          << "plan " << plan;
    }
  }
  targets.reset();
  Replay();
}

TEST_F(GpuMarkerTest, PairsAlternateAndResultsArriveOneFrameLate) {
  const uint32_t handle = factory->CreatePyrnGPUTimeMarkerEntity(0);
  Replay();
  auto* entity = Find<PyrnGPUTimeMarkerEntity>(handle);
  ASSERT_NE(entity, nullptr);
  ASSERT_NE(entity->GetPair(0).startQuery, nullptr);
  record.gpuElapsed[0] = 12345;

  Pass(entity, 8);
  EXPECT_EQ(entity->GetPair(0).state, MhTimeStampQuery::kStartIssued);
  Pass(entity, 24);
  EXPECT_EQ(entity->GetPair(0).state, MhTimeStampQuery::kEndIssued);
  EXPECT_EQ(entity->GetCurrentPair(), 1);
  EXPECT_EQ(record.gpuElapsed[0], 12345u) << "nothing read within the frame";

  // Next frame: pair 0 is read, pair 1 starts.
  Pass(entity, 8);
  EXPECT_EQ(entity->GetPair(0).state, MhTimeStampQuery::kIdle);
  EXPECT_EQ(entity->GetPair(1).state, MhTimeStampQuery::kStartIssued);
  EXPECT_NE(record.gpuElapsed[0], 12345u);

  // A frame without the end plan: the pair stays started and the index
  // stays; the next start pass issues nothing new.
  Pass(entity, 8);
  EXPECT_EQ(entity->GetPair(1).state, MhTimeStampQuery::kStartIssued);
  EXPECT_EQ(entity->GetCurrentPair(), 1);
  Pass(entity, 24);
  EXPECT_EQ(entity->GetPair(1).state, MhTimeStampQuery::kEndIssued);
  EXPECT_EQ(entity->GetCurrentPair(), 0);
  KSHG::RecordRelease(Recording(), handle);
}

TEST_F(GpuMarkerTest, AStartAfterTheEndWrapsAndFrequencyZeroKeepsTicks) {
  record.SetGpuElapsed(1, 0xFFFFFFF0u, 0x10u);
  EXPECT_EQ(record.GetGpuElapsed(1), 0x1Fu);
  std::optional<RenderTargetManImp> targets;
  targets.emplace(*factory, 16, 16);
  {
    PyrnGPUTimeMarker marker(1, *factory, *targets, 16.0f, 16.0f);
    marker.UpdateElapsed(&record, 0);
    EXPECT_EQ(marker.GetElapsedNanoseconds(), 0x1Fu);
    record.gpuElapsed[1] = 3000;
    marker.UpdateElapsed(&record, 1000000);
    EXPECT_EQ(marker.GetElapsedNanoseconds(), 3000000u);
    marker.UpdateElapsed(nullptr, 1);
    EXPECT_EQ(marker.GetElapsedNanoseconds(), 3000000u) << "no record: unchanged";
  }
  targets.reset();
  Replay();
}

} // namespace
} // namespace PyrnGPUTimeMarkerTest_test
