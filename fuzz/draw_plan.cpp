// Feeds draw-plan append records to four plan entities, then lexes, parses
// and resolves each plan (and compiles it once as a precompiled plan) over a
// small work area with guard bytes after it. Stops the process when the
// parse writes past the work area or the tree grows past the nesting limit.
//
// Input: a list of records, each a plan byte (its low two bits choose the
// plan), a length byte and that many bytes of append record (op word
// first). An include record's first handle word is replaced by the handle
// of the plan its low two bits name, so plans can include each other.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "engine/graphics/entity/HGBasicCommands.h"
#include "engine/graphics/plan/HGDrawPlanEntity.h"
#include "engine/graphics/system/HGSystem.h"
#include "engine/kernel/heap/KSDefaultHeapStrategy.h"
#include "engine/kernel/heap/KSDynamicHeap.h"
#include "engine/kernel/heap/KSRegularHeap.h"

namespace {

using EntityHeap = KSKR::KSDynamicHeap<KSKR::KSDefaultHeapStrategy<KSKR::KSRegularHeap, KSKR::KSMultiThreadingPolicy>>;

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "draw plan broken: %s\n", what);
  std::abort();
}

constexpr size_t kHeapSize = 8u << 20;
constexpr size_t kWorkArea = 2048;
constexpr size_t kGuard = 256;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static void* memory = std::aligned_alloc(4096, kHeapSize);
  static EntityHeap* heap = [] {
    auto* h = new EntityHeap();
    h->Initialize(memory, kHeapSize, 0);
    return h;
  }();
  KSHG::HGSystem system(heap->GetAllocator(), 64, 256u << 10);
  uint32_t plans[4];
  for (uint32_t& plan : plans)
    plan = KSHG::CreateDrawPlanEntity(&system);
  const uint32_t compiled = KSHG::CreatePrecompiledDrawPlanEntity(&system);
  size_t at = 0;
  uint32_t records = 0;
  while (at + 2 <= size && records++ < 512) {
    const uint32_t plan = plans[data[at] & 3];
    const size_t length = data[at + 1];
    at += 2;
    if (length > size - at) break;
    std::vector<uint8_t> record(data + at, data + at + length);
    at += length;
    uint32_t op = 0;
    if (record.size() >= 8) {
      std::memcpy(&op, record.data(), 4);
      if (op == 0x30001u) std::memcpy(record.data() + 4, &plans[record[4] & 3], 4);
      if (op == 32u) std::memcpy(record.data() + 4, &compiled, 4);
    }
    KSHG::HGCommandBuffer& buffer = system.GetCommandBuffer();
    buffer.BeginCommand(KSHG::kHGCommandDrawPlanAppend, plan);
    buffer.WriteBytes(record.data(), record.size(), 4);
    buffer.EndCommand();
  }
  system.GetCommandBuffer().CompileDrawPlan(compiled, plans[1]);
  system.SubmitFrame();

  for (uint32_t plan : plans) {
    std::vector<uint8_t> area(kWorkArea + kGuard, 0xA5);
    KSHG::HGDrawPlanWorkArea workArea;
    workArea.Make(area.data(), kWorkArea);
    KSHG::HGDrawPlanLex lexer(&system, plan);
    void* rootAt = workArea.Take(sizeof(KSHG::HGDrawPlanParser));
    Check(rootAt != nullptr, "a 2 KiB work area holds the root");
    auto* root = new (rootAt) KSHG::HGDrawPlanParser(&system, &lexer, &workArea);
    root->MakeTree();
    root->FixTree();
    Check(root->GetHeight() <= KSHG::HGDrawPlanParser::kMaxDepth * 2, "the tree nests past its limit");
    root->~HGDrawPlanParser();
    for (size_t i = kWorkArea; i < area.size(); ++i)
      Check(area[i] == 0xA5, "a parser node was written past the work area");
    KSHG::HGMeasureDrawPlan(&system, plan);
  }
  for (uint32_t plan : plans)
    KSHG::RecordRelease(system.GetCommandBuffer(), plan);
  KSHG::RecordRelease(system.GetCommandBuffer(), compiled);
  system.SubmitFrame();
  return 0;
}
