#pragma once
// GPU time markers: how long the GPU spends between two points of a frame's
// plan, measured without stalling the CPU. The main-thread marker makes a
// marker scene entity, a screen camera and two one-scene plans: the first
// plan's pass (stage 8) issues a start timestamp, the second's (stage 24)
// the end. The entity alternates two query pairs and reads last frame's
// pair without waiting, so a result arrives one frame late; the marker turns
// the tick difference into nanoseconds once per frame.
//
// Contract: the marker records on the main thread; the entity runs on the
// thread that records the plans' passes and reads query results under the
// device's lock. A pair whose result is late is not issued again until read.
#include <cstdint>

#include "engine/graphics/device/KSQuery.h"
#include "game/render/PyrnDrawEntity.h"

namespace KSGR {
class KSDrawDevice;
}

namespace NS_PYRN {

class PyrnEntityFactory;
class PyrnHgInfo;
class RenderTargetManImp;

constexpr uint32_t kGpuMarkerStageMask = 0x1000100;
constexpr uint32_t kGpuMarkerStartStage = 0x100;

class MhTimeStampQuery {
public:
  enum State : int32_t { kIdle = 0, kStartIssued = 1, kEndIssued = 2 };
  explicit MhTimeStampQuery(KSGR::KSDrawDevice* device);
  virtual ~MhTimeStampQuery();
  MhTimeStampQuery(const MhTimeStampQuery&) = delete;
  MhTimeStampQuery& operator=(const MhTimeStampQuery&) = delete;

  int32_t state = kIdle;
  KSGR::KSQuery* startQuery = nullptr;
  KSGR::KSQuery* endQuery = nullptr;
};

class PyrnGPUTimeMarkerEntity : public PyrnDrawSceneEntity {
public:
  PyrnGPUTimeMarkerEntity(KSHG::HGSystem* system, uint32_t handle, uint32_t environment, int32_t id);
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  void Collect(KSHG::HGDrawEntitySelector& selector) override;
  void Draw(KSHG::HGDrawContext& context, uint64_t user) override;

  const MhTimeStampQuery& GetPair(int32_t index) const { return pairs_[index & 1]; }
  uint8_t GetCurrentPair() const { return currentPair_; }
  int32_t GetId() const { return id_; }

private:
  // Results without flushing, under the device's lock; false while pending.
  bool ReadResult(KSGR::KSQuery* query, uint64_t* ticks) const;
  PyrnHgInfo* TimingRecord() const;

  MhTimeStampQuery pairs_[2];
  int32_t id_;
  uint8_t currentPair_ = 0;
};

class PyrnGPUTimeMarkerEntitySeed : public PyrnDrawSceneEntitySeed {
public:
  PyrnGPUTimeMarkerEntitySeed(uint32_t env, int32_t i) : PyrnDrawSceneEntitySeed(env), id(i) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  KSHG::HGEntity* CreateEntity(KSHG::HGSystem* system, uint32_t handle) const override;

  int32_t id;
};

class PyrnGPUTimeMarker {
public:
  // Records the camera, the marker entity and the two plans, drawing into
  // the main colour and depth targets of the render-target manager.
  PyrnGPUTimeMarker(int32_t id, PyrnEntityFactory& factory, const RenderTargetManImp& targets, float screenWidth,
                    float screenHeight);
  // Releases the entity, both plans and the camera.
  virtual ~PyrnGPUTimeMarker();
  PyrnGPUTimeMarker(const PyrnGPUTimeMarker&) = delete;
  PyrnGPUTimeMarker& operator=(const PyrnGPUTimeMarker&) = delete;

  // Once per frame: ticks * 1e9 / frequency, or the raw ticks for a
  // frequency of 0; nothing without a record.
  void UpdateElapsed(const PyrnHgInfo* record, uint64_t frequency);

  int32_t GetId() const { return id_; }
  uint32_t GetElapsedNanoseconds() const { return elapsedNanoseconds_; }
  uint32_t GetEntityHandle() const { return entityHandle_; }
  uint32_t GetStartPlanHandle() const { return startPlanHandle_; }
  uint32_t GetEndPlanHandle() const { return endPlanHandle_; }
  uint32_t GetCameraHandle() const { return cameraHandle_; }

private:
  void FillPlan(uint32_t plan, uint32_t stageMask, const RenderTargetManImp& targets);

  PyrnEntityFactory& factory_;
  int32_t id_;
  uint32_t elapsedNanoseconds_ = 0;
  uint32_t entityHandle_ = 0;
  uint32_t startPlanHandle_ = 0;
  uint32_t endPlanHandle_ = 0;
  uint32_t cameraHandle_ = 0;
};

} // namespace NS_PYRN
