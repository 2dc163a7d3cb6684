#pragma once
// What the draw tests share: the resource fixture with the standard render
// states installed as the system's shared table, a draw entity with a box
// that culls and matches itself, and a drawable that logs its draws.
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/graphics/device/KSStandardRenderStates.h"
#include "engine/graphics/draw/HGDrawContext.h"
#include "engine/graphics/draw/HGDrawEntity.h"
#include "engine/graphics/draw/HGDrawEntitySelector.h"
#include "engine/graphics/draw/HGRegion.h"
#include "engine/graphics/entity/HGEntityFactory.h"
#include "tests/engine/graphics/resource/ResourceTestSupport.h"

namespace draw_test {

class DrawTest : public resource_test::ResourceTest {
protected:
  void SetUp() override {
    ResourceTest::SetUp();
    states.emplace(device, nullptr);
    System().SetSharedRenderStates(&*states);
  }
  void TearDown() override {
    System().SetSharedRenderStates(nullptr);
    states.reset();
    device->EndFrame(true);
    ResourceTest::TearDown();
  }
  platform::gpu::Context* Immediate() { return device->GetImmediateContext(); }
  std::optional<KSGR::KSStandardRenderStates> states;
};

// Logs the user value of each Draw into a shared list.
class LoggingEntity : public KSHG::HGDrawEntity {
public:
  LoggingEntity(KSHG::HGSystem* system, uint32_t handle, uint32_t stages, uint32_t groups, std::vector<uint64_t>* log)
      : HGDrawEntity(system, handle, stages, groups), log_(log) {}
  void Draw(KSHG::HGDrawContext&, uint64_t user) override { log_->push_back(user); }

private:
  std::vector<uint64_t>* log_;
};

// A box entity as a game would write one: Collect culls its box against the
// selector's cameras and offers itself with its handle as user value.
class BoxEntity : public KSHG::HGDrawEntity {
public:
  BoxEntity(KSHG::HGSystem* system, uint32_t handle, uint32_t stages, const KSMT::KS_VECTOR4AL& lo,
            const KSMT::KS_VECTOR4AL& hi)
      : HGDrawEntity(system, handle, stages), box_(lo, hi) {}
  const KSHG::HGRegion& GetRegion() const override { return box_; }
  void Collect(KSHG::HGDrawEntitySelector& selector) override {
    selector.Cull(box_);
    lastMatch = KSHG::MatchDrawEntitySelectors(selector, this, GetHandle());
  }
  void Draw(KSHG::HGDrawContext&, uint64_t user) override {
    if (drawLog) drawLog->push_back(user);
  }
  uint32_t lastMatch = 0;
  std::vector<uint64_t>* drawLog = nullptr;

private:
  KSHG::HGAabb box_;
};

class BoxEntitySeed : public KSHG::HGEntitySeed {
public:
  BoxEntitySeed(uint32_t s, const KSMT::KS_VECTOR4AL& l, const KSMT::KS_VECTOR4AL& h) : stages(s), lo(l), hi(h) {}
  KSHG::HGEntity* CreateEntity(KSHG::HGSystem* system, uint32_t handle) const override {
    return KSHG::HGNewEntity<BoxEntity>(system, handle, stages, lo, hi);
  }
  uint32_t stages;
  KSMT::KS_VECTOR4AL lo, hi;
};

inline uint32_t CreateBox(KSHG::HGSystem* system, uint32_t stages, const KSMT::KS_VECTOR4AL& lo,
                          const KSMT::KS_VECTOR4AL& hi) {
  return KSHG::HGRecordCreate<BoxEntitySeed>(system, {}, stages, lo, hi);
}

} // namespace draw_test
