// The fog writer's single-id memory: 64 draws in a row under the same fog id
// (every draw after the first finds the id in the draw context's cache and
// writes nothing) against 64 draws that alternate between two ids, so that
// each one looks its bank up, reads the row and writes both registers. The
// bar: the repeated id costs at most 0.1 times the writes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/graphics/draw/HGDrawContext.h"
#include "engine/graphics/entity/HGEntityFactory.h"
#include "engine/graphics/system/HGSystem.h"
#include "engine/kernel/heap/KSDefaultHeapStrategy.h"
#include "engine/kernel/heap/KSDynamicHeap.h"
#include "engine/kernel/heap/KSRegularHeap.h"
#include "game/render/PyrnLightConstantEntity.h"

namespace {

using Heap = KSKR::KSDynamicHeap<KSKR::KSDefaultHeapStrategy<KSKR::KSRegularHeap, KSKR::KSMultiThreadingPolicy>>;

constexpr int kDraws = 64;

// A fog bank over rows of (start, end, colour bytes, intensity, percentage),
// computed as a bank does per request.
class RowFogBank : public NS_PYRN::FogBankEntity {
public:
  using FogBankEntity::FogBankEntity;
  NS_PYRN::FogPair GetFogPair(int32_t id) const override {
    const int32_t row = id & 0xFF;
    if (id < 0 || row >= kRows) return FogBankEntity::GetFogPair(id);
    const Row& r = rows_[row];
    const float scale = static_cast<float>(r.intensity) * 0.01f / 255.0f;
    const float percentage = static_cast<float>(r.percentage) * 0.01f;
    return {{r.start, r.end - r.start, 0.0f, percentage},
            {r.colour[0] * scale, r.colour[1] * scale, r.colour[2] * scale, percentage}};
  }

private:
  struct Row {
    float start, end;
    float colour[3];
    int32_t intensity, percentage;
  };
  static constexpr int32_t kRows = 8;
  Row rows_[kRows] = {{10, 200, {200, 180, 160}, 100, 50}, {5, 90, {90, 100, 120}, 80, 70}};
};

template <class E> class PlainSeed : public KSHG::HGEntitySeed {
public:
  KSHG::HGEntity* CreateEntity(KSHG::HGSystem* system, uint32_t handle) const override {
    return KSHG::HGNewEntity<E>(system, handle);
  }
};

struct World {
  World() : area(4u << 20) {
    heap.Initialize(area.data(), area.size(), 0);
    system = std::make_unique<KSHG::HGSystem>(heap.GetAllocator(), 16, 64u << 10);
    const uint32_t tableHandle = KSHG::HGRecordCreate<PlainSeed<NS_PYRN::DrawParamManEntity>>(system.get(), {});
    const uint32_t bankHandle = KSHG::HGRecordCreate<PlainSeed<RowFogBank>>(system.get(), {});
    fogHandle = NS_PYRN::CreatePyrnShaderConstantEntity<10>(system.get());
    system->SubmitFrame();
    table = static_cast<NS_PYRN::DrawParamManEntity*>(system->GetEntity(tableHandle));
    table->SetBank(NS_PYRN::kDrawParamCommonRow, NS_PYRN::kBankKindFog, bankHandle);
    fog = static_cast<NS_PYRN::ShaderConstant_FogEntity*>(system->GetEntity(fogHandle));
    context = std::make_unique<KSHG::HGDrawContext>(system.get(), nullptr);
    handles = {tableHandle, bankHandle, fogHandle};
  }
  ~World() {
    context.reset();
    for (uint32_t handle : handles)
      system->ReleaseReference(handle);
    system->DestroyLiveEntities();
  }
  uint8_t Checksum() { return context->GetConstantStaging().vertexBank[7][0]; }

  std::vector<uint8_t> area;
  Heap heap;
  std::unique_ptr<KSHG::HGSystem> system;
  NS_PYRN::DrawParamManEntity* table = nullptr;
  NS_PYRN::ShaderConstant_FogEntity* fog = nullptr;
  uint32_t fogHandle = 0;
  std::unique_ptr<KSHG::HGDrawContext> context;
  std::vector<uint32_t> handles;
};

void BM_FogWrite(benchmark::State& state) {
  World world;
  for (auto _ : state) {
    for (int i = 0; i < kDraws; ++i) {
      const int16_t id = static_cast<int16_t>(i & 1);
      world.fog->WriteFog(*world.context, world.table, {id, id, 0.0f});
    }
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(world.Checksum());
  state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_FogWrite);

void BM_FogRepeatedId(benchmark::State& state) {
  World world;
  for (auto _ : state) {
    for (int i = 0; i < kDraws; ++i)
      world.fog->WriteFog(*world.context, world.table, {1, 1, 0.0f});
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(world.Checksum());
  state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_FogRepeatedId);

} // namespace
