#pragma once
// The record of one draw-plan execution on the render thread: which system
// and draw device run it, which plan is the root, which work area holds the
// parser nodes, and what the execution returned.
//
// Contract: made on the stack around one execution; owns nothing.
#include <cstdint>

namespace KSGR {
class KSDrawDevice;
}
namespace KSRF {
class KSRuntimeClass;
}

namespace KSHG {

class HGSystem;
struct HGDrawPlanWorkArea;

class HGDrawPlanExecutant {
public:
  // The scene count before the execution is the scene-list capacity given.
  static constexpr uint32_t kInitialSceneCapacity = 16;

  HGDrawPlanExecutant(HGSystem* system, KSGR::KSDrawDevice* device, uint32_t rootPlan, HGDrawPlanWorkArea* workArea)
      : system_(system), device_(device), rootPlan_(rootPlan), workArea_(workArea) {}
  HGDrawPlanExecutant(const HGDrawPlanExecutant&) = delete;
  HGDrawPlanExecutant& operator=(const HGDrawPlanExecutant&) = delete;
  virtual KSRF::KSRuntimeClass* GetRuntimeClass() const;
  virtual ~HGDrawPlanExecutant() = default;

  // The execution's result: swap texture low, scene count high.
  void SetResult(uint64_t result) {
    swapTexture_ = static_cast<uint32_t>(result);
    sceneCount_ = static_cast<uint32_t>(result >> 32);
  }

  HGSystem* GetSystem() const { return system_; }
  KSGR::KSDrawDevice* GetDrawDevice() const { return device_; }
  uint32_t GetRootPlan() const { return rootPlan_; }
  HGDrawPlanWorkArea* GetWorkArea() const { return workArea_; }
  uint32_t GetSwapTexture() const { return swapTexture_; }
  uint32_t GetSceneCount() const { return sceneCount_; }

private:
  HGSystem* system_;
  KSGR::KSDrawDevice* device_;
  uint32_t rootPlan_;
  HGDrawPlanWorkArea* workArea_;
  uint32_t swapTexture_ = 0;
  uint32_t sceneCount_ = kInitialSceneCapacity;
};

} // namespace KSHG
