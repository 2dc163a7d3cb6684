// Feeds a mesh's bone count, bone indices, remap table, bone palettes and a
// light list decoded from the input to the model contexts' writers, with the
// filter's sample writers and the cascade writers, over a draw context whose
// register files are watched: the counts stored right after each file must
// still hold their marks afterwards, so a store past register 255 stops the
// process even where it would stay inside the draw-context object.
//
// Input: bone count, remap count, flags (bit 0 remap, bit 1 parent, bit 2
// previous palette), palette size, light count (signed), sample count
// (signed), bone slot (signed), cascade (signed), then 16-bit bone indices,
// 16-bit remap entries and light handle choices, each read while bytes last
// and zero after.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/graphics/draw/HGDrawContext.h"
#include "engine/graphics/entity/HGBasicCommands.h"
#include "engine/graphics/entity/HGEntityFactory.h"
#include "engine/graphics/system/HGSystem.h"
#include "fuzz/FuzzDrawDevice.h"
#include "game/render/PyrnShaderContextEntity.h"

namespace {

using graphicsfuzz::EntityHeap;
using KSMT::KS_MATRIX44;
using KSMT::KS_VECTOR4AL;
using KSMT::Matrix34;

constexpr size_t kHeapSize = 8u << 20;
constexpr uint32_t kMark = 0xC0FFEEu;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "register writers broken: %s\n", what);
  std::abort();
}

EntityHeap& Heap() { return graphicsfuzz::ProcessEntityHeap<kHeapSize>(); }

class Reader {
public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  int16_t Short() { return static_cast<int16_t>(Byte() | (Byte() << 8)); }

private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

class PlainLightSeed : public KSHG::HGEntitySeed {
public:
  KSHG::HGEntity* CreateEntity(KSHG::HGSystem* system, uint32_t handle) const override {
    return KSHG::HGNewEntity<NS_PYRN::PyrnPointLightSource>(system, handle);
  }
};

void CheckMarks(KSHG::HGDrawContext& draw) {
  const KSHG::HGShaderConstantStaging& staging = draw.GetConstantStaging();
  if (staging.vertexCount != kMark || staging.pixelCount != kMark) Fail("a store went past a register file");
}

void Run(KSGR::KSDrawDevice* device, const uint8_t* data, size_t size) {
  KSHG::HGSystem system(Heap().GetAllocator(), 32, 64u << 10);
  system.SetDrawDevice(device);
  const uint32_t flverHandle = KSHG::HGRecordCreate<NS_PYRN::ShaderContext_FlverEntitySeed>(&system, {}, 0);
  const uint32_t velocityHandle = KSHG::HGRecordCreate<NS_PYRN::ShaderContext_FlverVelocityEntitySeed>(&system, {}, 0);
  const uint32_t filterHandle = KSHG::HGRecordCreate<NS_PYRN::ShaderContext_MH_FilterEntitySeed>(&system, {});
  const uint32_t light = KSHG::HGRecordCreate<PlainLightSeed>(&system, {});
  system.SubmitFrame();
  auto* flver = static_cast<NS_PYRN::ShaderContext_FlverEntity*>(system.GetEntity(flverHandle));
  auto* velocity = static_cast<NS_PYRN::ShaderContext_FlverVelocityEntity*>(system.GetEntity(velocityHandle));
  auto* filter = static_cast<NS_PYRN::ShaderContext_MH_FilterEntity*>(system.GetEntity(filterHandle));
  if (!flver || !velocity || !filter) Fail("contexts");

  Reader in(data, size);
  const uint8_t boneCount = in.Byte();
  const uint8_t remapCount = in.Byte();
  const uint8_t flags = in.Byte();
  const uint8_t paletteSize = in.Byte();
  const int8_t lightCount = static_cast<int8_t>(in.Byte());
  const int8_t sampleCount = static_cast<int8_t>(in.Byte());
  const int8_t boneSlot = static_cast<int8_t>(in.Byte());
  const int8_t cascade = static_cast<int8_t>(in.Byte());

  std::vector<int16_t> indices(boneCount);
  for (int16_t& index : indices)
    index = in.Short();
  std::vector<int16_t> remapTable(remapCount);
  for (int16_t& entry : remapTable)
    entry = in.Short();
  // Exactly as many matrices as the palette says, so that any read past it
  // is the writer's.
  std::vector<Matrix34> bones(paletteSize, Matrix34{{{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}}});
  std::vector<Matrix34> previous(paletteSize, Matrix34{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}});
  const uint32_t handleChoices[4] = {0, light, 0x7FFF1234u, flverHandle};
  std::vector<uint32_t> handles(lightCount > 0 ? static_cast<size_t>(lightCount) : 0);
  for (uint32_t& handle : handles)
    handle = handleChoices[in.Byte() & 3];

  NS_PYRN::PyrnMeshBones mesh{boneCount, indices.data()};
  const NS_PYRN::PyrnBoneRemap remap{remapTable.data(), remapCount};
  const Matrix34 parent = {{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}}};
  const Matrix34* parentOrNone = (flags & 2) ? &parent : nullptr;
  const NS_PYRN::PyrnBoneRemap* remapOrNone = (flags & 1) ? &remap : nullptr;

  KSHG::HGDrawContext* draw = KSHG::HGNewDrawContext(&system, device);
  if (!draw) Fail("draw context");
  draw->GetConstantStaging().vertexCount = kMark;
  draw->GetConstantStaging().pixelCount = kMark;

  flver->SetBoneMatrices(draw, {bones.data(), paletteSize}, mesh, remapOrNone, true, parentOrNone);
  CheckMarks(*draw);
  if (flags & 4)
    velocity->SetBoneMatricesWithPrev(draw, {bones.data(), paletteSize}, {previous.data(), paletteSize}, mesh,
                                      remapOrNone, true, parentOrNone);
  else
    velocity->SetBoneMatrices(draw, {bones.data(), paletteSize}, mesh, remapOrNone, false, parentOrNone);
  CheckMarks(*draw);
  const KS_VECTOR4AL shift[3] = {{0, 0, 0, 1}, {0, 0, 0, 2}, {0, 0, 0, 3}};
  flver->SetBoneMatrix(draw, boneSlot, bones.empty() ? parent : bones[0]);
  velocity->SetPrevBoneMatrix(draw, boneSlot, parent);
  velocity->SetPrevBoneMatrixShifted(draw, boneSlot, parent, shift);
  CheckMarks(*draw);
  flver->SetPointLights(draw, handles.empty() ? nullptr : handles.data(), true, lightCount);
  CheckMarks(*draw);
  const KS_MATRIX44 m = {};
  flver->SetShadowCascadeMatrix(draw, cascade, m);
  flver->SetShadowCascadeRect(draw, cascade, {});
  std::vector<KS_VECTOR4AL> samples(sampleCount > 0 ? 2 * static_cast<size_t>(sampleCount) : 0);
  filter->SetSampleOffsets(draw, samples.data(), sampleCount);
  filter->SetSampleWeights(draw, samples.data(), sampleCount);
  CheckMarks(*draw);
  KSHG::HGDestroyDrawContext(draw);

  for (uint32_t handle : {flverHandle, velocityHandle, filterHandle, light})
    KSHG::RecordRelease(system.GetCommandBuffer(), handle);
  system.SubmitFrame();
  system.SubmitFrame();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KSGR::KSDrawDevice* device = graphicsfuzz::CountingDrawDevice();
  const size_t before = Heap().GetAllocatedBlockCount();
  Run(device, data, size);
  if (Heap().GetAllocatedBlockCount() != before) Fail("entities outlived the input");
  return 0;
}
