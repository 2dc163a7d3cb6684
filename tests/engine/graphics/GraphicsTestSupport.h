#pragma once
// What the graphics tests share: an entity heap the heap manager knows (so
// entities can be freed through the heap owning their address), a system on
// it, probe entities and seeds, a counted device object, and a counter of
// global heap allocations.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/graphics/entity/HGEntity.h"
#include "engine/graphics/entity/HGEntityFactory.h"
#include "engine/graphics/entity/HGEntitySeed.h"
#include "engine/graphics/system/HGDeviceObject.h"
#include "engine/graphics/system/HGSystem.h"
#include "engine/kernel/heap/KSDefaultHeapStrategy.h"
#include "engine/kernel/heap/KSDynamicHeap.h"
#include "engine/kernel/heap/KSRegularHeap.h"
#include "tests/support/HeapTestTools.h"
#include "tests/support/CountingNew.h"

namespace graphics_test {

using EntityHeap = KSKR::KSDynamicHeap<KSKR::KSDefaultHeapStrategy<KSKR::KSRegularHeap, KSKR::KSMultiThreadingPolicy>>;

class TestHeap {
public:
  explicit TestHeap(size_t size = 4u << 20) : buffer_(size) { heap_.Initialize(buffer_.At(0), size, 0); }
  KSKR::KSAllocator* Get() { return heap_.GetAllocator(); }
  size_t LiveBlocks() { return heap_.GetAllocatedBlockCount(); }

private:
  heap_test::Buffer buffer_;
  EntityHeap heap_;
};

// A heap and a small system on it.
struct SystemFixture {
  explicit SystemFixture(uint32_t entityLimit = 64, uint64_t bufferSize = 64u << 10)
      : system(heap.Get(), entityLimit, bufferSize) {}
  KSHG::HGCommandBuffer& Recording() { return system.GetCommandBuffer(); }
  KSHG::HGEntityManager& Table() { return system.GetEntityManager(); }

  TestHeap heap;
  KSHG::HGSystem system;
};

// Counts its references; the count never goes below zero unnoticed.
class CountedDeviceObject : public KSHG::HGDeviceObject {
public:
  void AddDeviceReference() override { ++references; }
  void ReleaseDeviceReference() override {
    if (--references < 0) ADD_FAILURE() << "device object released below zero";
  }
  int32_t references = 1;
};

// Notes every command it is handed and its own destruction.
struct ProbeLog {
  std::vector<uint32_t> kinds;
  int32_t destroyed = 0;
};

class ProbeEntity : public KSHG::HGEntity {
public:
  ProbeEntity(KSHG::HGSystem* system, uint32_t handle, ProbeLog* log, KSHG::HGDeviceObject* device)
      : HGEntity(system, handle), log_(log), device_(device) {}
  ~ProbeEntity() override {
    if (log_) ++log_->destroyed;
    if (device_) device_->ReleaseDeviceReference();
  }
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  bool ExecuteCommand(uint32_t kind, KSHG::HGCommandBuffer& reader) override {
    if (log_) log_->kinds.push_back(kind);
    return HGEntity::ExecuteCommand(kind, reader);
  }

private:
  ProbeLog* log_;
  KSHG::HGDeviceObject* device_;
};

// Creates a probe; with `fail` set it reports an exhausted heap instead.
class ProbeSeed : public KSHG::HGEntitySeed {
public:
  ProbeSeed(ProbeLog* log, KSHG::HGDeviceObject* device, bool fail) : log_(log), device_(device), fail_(fail) {}
  KSHG::HGEntity* CreateEntity(KSHG::HGSystem* system, uint32_t handle) const override {
    if (fail_) return nullptr;
    return KSHG::HGNewEntity<ProbeEntity>(system, handle, log_, device_);
  }
  void ReleaseDeviceReferences() const override {
    if (device_) device_->ReleaseDeviceReference();
  }

private:
  ProbeLog* log_;
  KSHG::HGDeviceObject* device_;
  bool fail_;
};

inline uint32_t CreateProbe(KSHG::HGSystem& system, ProbeLog* log, CountedDeviceObject* device = nullptr,
                            bool fail = false) {
  return KSHG::HGRecordCreate<ProbeSeed>(&system, {device}, log, device, fail);
}

// Global operator new calls made by the calling thread.
inline uint64_t ThreadHeapAllocations() { return CountedThreadAllocations(); }

} // namespace graphics_test
