// Records random draw-plan operations into four plan entities that may nest
// each other, a precompiled plan, a scene with two draw entities and a
// camera, then executes every plan on a headless draw device over a small
// work area with guard bytes after it. Stops the process when an execution
// writes past its work area or the entities and work memory of one input
// are not all given back.
//
// Input: a list of records, each an action byte, a length byte and that many
// bytes. The action's low two bits choose the plan; bits 2 to 4 choose:
// 0 to 4 an append record (op word first; a first field whose byte 4 has
// its top bit set is replaced by the entity its low three bits name, so
// that plans can nest and name the scene, the camera and the precompiled
// plan), 5 clearing the plan, 6 switching it off or on by the first byte,
// 7 compiling it (no bytes) or executing it at once with the first byte
// times 256 as its work size.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/graphics/device/KSDrawDevice.h"
#include "engine/graphics/draw/HGCameraEntity.h"
#include "engine/graphics/draw/HGDrawContext.h"
#include "engine/graphics/draw/HGDrawEntity.h"
#include "engine/graphics/draw/HGDrawEntitySelector.h"
#include "engine/graphics/draw/HGSceneEntity.h"
#include "engine/graphics/entity/HGBasicCommands.h"
#include "engine/graphics/entity/HGEntityFactory.h"
#include "engine/graphics/plan/HGDrawPlanEntity.h"
#include "engine/graphics/plan/HGDrawPlanParser.h"
#include "engine/graphics/system/HGSystem.h"
#include "engine/kernel/allocator/KSStdAllocator.h"
#include "fuzz/FuzzDrawDevice.h"

namespace {

using graphicsfuzz::EntityHeap;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "draw plan execution broken: %s\n", what);
  std::abort();
}

constexpr size_t kHeapSize = 16u << 20;
constexpr size_t kWorkArea = 4096;
constexpr size_t kGuard = 256;
constexpr uint32_t kMaxRecords = 256;
constexpr uint32_t kStepLimit = 4096;

EntityHeap& Heap() { return graphicsfuzz::ProcessEntityHeap<kHeapSize>(); }

// Every selector that asks takes it; it draws three indices.
class FuzzDrawEntity : public KSHG::HGDrawEntity {
public:
  FuzzDrawEntity(KSHG::HGSystem* system, uint32_t handle) : HGDrawEntity(system, handle, 0xFFFFFFFFu) {}
  void Collect(KSHG::HGDrawEntitySelector& selector) override { KSHG::MatchDrawEntitySelectors(selector, this, 0); }
  void Draw(KSHG::HGDrawContext& context, uint64_t) override {
    context.DrawIndexedPrimitive(KSGR::KS_PRIMITIVE_TRIANGLE_LIST, 3);
  }
};
class FuzzDrawEntitySeed : public KSHG::HGEntitySeed {
public:
  KSHG::HGEntity* CreateEntity(KSHG::HGSystem* system, uint32_t handle) const override {
    return KSHG::HGNewEntity<FuzzDrawEntity>(system, handle);
  }
};

void Record(KSHG::HGSystem& system, const uint32_t (&pool)[8], const uint8_t* data, size_t length, uint8_t action) {
  KSHG::HGCommandBuffer& buffer = system.GetCommandBuffer();
  const uint32_t plan = pool[action & 3];
  switch ((action >> 2) & 7) {
  case 5:
    KSHG::RecordClearNodes(buffer, plan);
    return;
  case 6:
    KSHG::RecordSetDisabled(buffer, plan, length ? data[0] : 0);
    return;
  case 7:
    if (length == 0)
      buffer.CompileDrawPlan(pool[4], plan);
    else
      KSHG::RecordExecuteImmediate(buffer, plan, uint64_t{data[0]} << 8);
    return;
  default: {
    std::vector<uint8_t> record(data, data + length);
    if (record.size() >= 8 && (record[4] & 0x80)) std::memcpy(record.data() + 4, &pool[record[4] & 7], 4);
    buffer.BeginCommand(KSHG::kHGCommandDrawPlanAppend, plan);
    buffer.WriteBytes(record.data(), record.size(), 4);
    buffer.EndCommand();
  }
  }
}

void Run(KSGR::KSDrawDevice* device, const uint8_t* data, size_t size) {
  KSHG::HGSystem system(Heap().GetAllocator(), 64, 256u << 10);
  system.SetDrawDevice(device);
  // Every execution stops early enough that an input of many immediate
  // executions still runs in moments.
  system.SetDrawPlanStepLimit(kStepLimit);
  KSHG::HGCommandBuffer& buffer = system.GetCommandBuffer();
  // Four plans, the precompiled plan, the scene, the camera, none.
  uint32_t pool[8] = {};
  for (uint32_t i = 0; i < 4; ++i)
    pool[i] = KSHG::CreateDrawPlanEntity(&system);
  pool[4] = KSHG::CreatePrecompiledDrawPlanEntity(&system);
  pool[5] = KSHG::CreateAddOrderSceneEntity(&system);
  pool[6] = KSHG::CreateCameraEntity(&system);
  uint32_t drawn[2];
  for (uint32_t& entity : drawn) {
    entity = KSHG::HGRecordCreate<FuzzDrawEntitySeed>(&system, {});
    KSHG::RecordSceneAddEntity(buffer, pool[5], entity);
  }
  size_t at = 0;
  for (uint32_t records = 0; at + 2 <= size && records < kMaxRecords; ++records) {
    const uint8_t action = data[at];
    const size_t length = data[at + 1];
    at += 2;
    if (length > size - at) break;
    Record(system, pool, data + at, length, action);
    at += length;
  }
  system.SubmitFrame();

  std::vector<uint8_t> area(kWorkArea + kGuard, 0xA5);
  for (uint32_t i = 0; i < 4; ++i) {
    KSHG::HGDrawPlanWorkArea workArea;
    workArea.Make(area.data(), kWorkArea);
    system.ExecuteDrawPlan(device, pool[i], &workArea, 16);
    for (size_t byte = kWorkArea; byte < area.size(); ++byte)
      if (area[byte] != 0xA5) Fail("the execution wrote past its work area");
    if (system.GetDrawPlanSteps() > kStepLimit) Fail("the step limit was passed");
  }
  for (uint32_t entity : drawn)
    KSHG::RecordRelease(buffer, entity);
  for (uint32_t i = 0; i < 7; ++i)
    KSHG::RecordRelease(buffer, pool[i]);
  system.SubmitFrame();
  system.SubmitFrame();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KSGR::KSDrawDevice* device = graphicsfuzz::CountingDrawDevice();
  const size_t before = Heap().GetAllocatedBlockCount();
  Run(device, data, size);
  device->EndFrame(true);
  if (Heap().GetAllocatedBlockCount() != before) Fail("entities or work memory outlived the input");
  return 0;
}
