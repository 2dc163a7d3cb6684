// Bone palettes: ShaderContext_FlverEntity::SetBoneMatrices for meshes of 38
// bones with a parent matrix, over 100,000 meshes, against a plain loop of
// 3x4 multiplications into an array (no index checks, no register stores).
// The bar: at most 1.2 times the plain loop. The shifted form runs the same
// palette writer with three camera-shift rows, as the context does while
// model matrices are camera-relative.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/graphics/draw/HGDrawContext.h"
#include "engine/graphics/system/HGSystem.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "game/render/PyrnShaderContextEntity.h"

namespace {

using KSMT::Matrix34;

constexpr int32_t kMeshes = 100000;
constexpr int32_t kBones = 38;
constexpr int32_t kPalette = 64;

struct Scene {
  Scene() : bones(kPalette), indices(kBones) {
    for (int32_t i = 0; i < kPalette; ++i)
      bones[i] = {{{1, 0, 0, static_cast<float>(i)}, {0, 1, 0, 1}, {0, 0, 1, 2}}};
    // Scattered over the palette, as a skinned mesh's list is.
    for (int32_t k = 0; k < kBones; ++k)
      indices[k] = static_cast<int16_t>((k * 17) % kPalette);
  }
  std::vector<Matrix34> bones;
  std::vector<int16_t> indices;
  const Matrix34 parent = {{{0, -1, 0, 5}, {1, 0, 0, 6}, {0, 0, 1, 7}}};
};

void BM_PlainBoneLoop(benchmark::State& state) {
  Scene scene;
  alignas(16) Matrix34 out[kBones];
  for (auto _ : state) {
    for (int32_t mesh = 0; mesh < kMeshes; ++mesh) {
      for (int32_t k = 0; k < kBones; ++k)
        KSMT::MultiplyMatrix34(scene.bones[scene.indices[k]], &out[k], scene.parent);
      benchmark::ClobberMemory();
    }
  }
  benchmark::DoNotOptimize(out);
  state.SetItemsProcessed(state.iterations() * kMeshes);
}
BENCHMARK(BM_PlainBoneLoop)->Unit(benchmark::kMillisecond);

void BM_SetBoneMatrices(benchmark::State& state) {
  Scene scene;
  KSHG::HGSystem system(KSGetRuntimeHeapAllocator(), 16, 64u << 10);
  auto context = std::make_unique<NS_PYRN::ShaderContext_FlverEntity>(&system, 1, 0);
  auto draw = std::make_unique<KSHG::HGDrawContext>(&system, nullptr);
  NS_PYRN::PyrnMeshBones mesh{kBones, scene.indices.data()};
  const NS_PYRN::PyrnBonePalette palette{scene.bones.data(), kPalette};
  for (auto _ : state) {
    for (int32_t i = 0; i < kMeshes; ++i) {
      context->SetBoneMatrices(draw.get(), palette, mesh, nullptr, true, &scene.parent);
      benchmark::ClobberMemory();
    }
  }
  benchmark::DoNotOptimize(draw->GetConstantStaging().vertexBank);
  state.SetItemsProcessed(state.iterations() * kMeshes);
}
BENCHMARK(BM_SetBoneMatrices)->Unit(benchmark::kMillisecond);

void BM_BonePaletteShifted(benchmark::State& state) {
  Scene scene;
  alignas(16) static uint8_t bank[256][16];
  const KSMT::KS_VECTOR4AL shift[3] = {{0, 0, 0, -100}, {0, 0, 0, -200}, {0, 0, 0, -300}};
  NS_PYRN::PyrnMeshBones mesh{kBones, scene.indices.data()};
  const NS_PYRN::PyrnBonePalette palette{scene.bones.data(), kPalette};
  for (auto _ : state) {
    for (int32_t i = 0; i < kMeshes; ++i) {
      NS_PYRN::WriteBonePalette(bank, 28, palette, mesh, nullptr, shift, &scene.parent);
      benchmark::ClobberMemory();
    }
  }
  benchmark::DoNotOptimize(bank);
  state.SetItemsProcessed(state.iterations() * kMeshes);
}
BENCHMARK(BM_BonePaletteShifted)->Unit(benchmark::kMillisecond);

} // namespace
