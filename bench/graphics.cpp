// The graphics command stream against plain containers: recording 100,000
// mixed commands (20 % creates with 24-byte seeds, 40 % 16-byte payloads,
// 20 % 64-byte matrices at 16, 20 % reference changes; half of them for the
// same entity as the command before) against push_back of the same commands
// as fixed 64-byte records into a reserved vector; replaying the commands
// into no-op entities against a loop over that vector with one virtual call
// per record; and a handle allocation and release against two std::mutex
// lock/unlock pairs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/graphics/entity/HGBasicCommands.h"
#include "engine/graphics/entity/HGEntityFactory.h"
#include "engine/kernel/heap/KSDefaultHeapStrategy.h"
#include "engine/kernel/heap/KSDynamicHeap.h"
#include "engine/kernel/heap/KSRegularHeap.h"

namespace {

using namespace KSHG;

constexpr int kCommands = 100000;
constexpr uint32_t kEntities = 1024;
constexpr uint32_t kSmallKind = 0x8001;
constexpr uint32_t kMatrixKind = 0x8002;

using Heap = KSKR::KSDynamicHeap<KSKR::KSDefaultHeapStrategy<KSKR::KSRegularHeap, KSKR::KSMultiThreadingPolicy>>;

struct Matrix {
  alignas(16) float m[16];
};
struct Small {
  uint32_t words[4];
};

class Seed24 : public HGEntitySeed {
public:
  Seed24(uint64_t a, uint64_t b) : first(a), second(b) {}
  uint64_t first, second;
};
static_assert(sizeof(Seed24) == 24);

// Takes every command and does nothing with it.
class NopEntity : public HGEntity {
public:
  using HGEntity::HGEntity;
  bool ExecuteCustomCommand(uint32_t, HGCommandBuffer&) override { return true; }
};

class NopSeed : public HGEntitySeed {
public:
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override {
    return HGNewEntity<NopEntity>(system, handle);
  }
};

enum class Op : uint8_t { Create, Small, Matrix, AddRef, Release };

// The command mix, fixed once: op and whether the command stays on the
// previous entity.
struct Mix {
  std::vector<Op> ops;
  std::vector<uint32_t> targets; // entity index, or the previous one
  explicit Mix(bool withCreates) {
    uint32_t state = 12345;
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    uint32_t previous = 0;
    for (int i = 0; i < kCommands; ++i) {
      const uint32_t slot = i % 10;
      Op op = slot < 2    ? Op::Create
              : slot < 6  ? Op::Small
              : slot < 8  ? Op::Matrix
              : slot == 8 ? Op::AddRef
                          : Op::Release;
      if (op == Op::Create && !withCreates) op = Op::Small;
      ops.push_back(op);
      // A release drops the reference its add-reference took just before.
      if (op != Op::Release && (next() >> 16) % 8 < 5) previous = (next() >> 8) % kEntities;
      targets.push_back(previous);
    }
  }
};

struct Record64 {
  uint32_t kind;
  uint32_t handle;
  uint8_t payload[56];
};
static_assert(sizeof(Record64) == 64);

struct World {
  std::vector<uint8_t> area = std::vector<uint8_t>(64u << 20);
  Heap heap;
  HGSystem* system;
  uint32_t handles[kEntities];
  Small small{{1, 2, 3, 4}};
  Matrix matrix{};

  World() {
    heap.Initialize(area.data(), area.size(), 0);
    system = new HGSystem(heap.GetAllocator(), 32768, 8u << 20);
    for (uint32_t& handle : handles)
      handle = HGRecordCreate<NopSeed>(system, {});
    system->SubmitFrame();
  }
  ~World() {
    for (uint32_t handle : handles)
      system->ReleaseReference(handle);
    delete system;
  }

  void Record(const Mix& mix) {
    HGCommandBuffer& buffer = system->GetCommandBuffer();
    for (int i = 0; i < kCommands; ++i) {
      const uint32_t handle = handles[mix.targets[i]];
      switch (mix.ops[i]) {
      case Op::Create:
        HGRecordCreate<Seed24>(system, {}, uint64_t{1}, uint64_t{2});
        break;
      case Op::Small:
        buffer.BeginCommand(kSmallKind, handle);
        buffer.Write(small, 4);
        buffer.EndCommand();
        break;
      case Op::Matrix:
        buffer.BeginCommand(kMatrixKind, handle);
        buffer.Write(matrix, 16);
        buffer.EndCommand();
        break;
      case Op::AddRef:
        RecordAddRef(buffer, handle);
        break;
      case Op::Release:
        RecordRelease(buffer, handle);
        break;
      }
    }
  }

  // Frees the handles the creates took without replaying them.
  void DropRecording() {
    HGCommandBuffer& buffer = system->GetCommandBuffer();
    buffer.Terminate();
    system->SwapCommandBuffers();
    HGCommandBuffer& reader = system->GetExecutingCommandBuffer();
    reader.Reset();
    while (reader.NextCommand())
      if (reader.GetKind() == kHGCommandCreate) system->GetEntityManager().ReleaseHandle(reader.GetHandle());
  }
};

void FillVector(std::vector<Record64>& records, const Mix& mix, const World& world) {
  for (int i = 0; i < kCommands; ++i) {
    Record64 r;
    r.handle = world.handles[mix.targets[i]];
    switch (mix.ops[i]) {
    case Op::Create:
      r.kind = kHGCommandCreate;
      std::memset(r.payload, 0, 24);
      break;
    case Op::Small:
      r.kind = kSmallKind;
      std::memcpy(r.payload, &world.small, sizeof world.small);
      break;
    case Op::Matrix:
      r.kind = kMatrixKind;
      std::memcpy(r.payload, &world.matrix, sizeof r.payload);
      break;
    case Op::AddRef:
      r.kind = kHGCommandAddRef;
      break;
    case Op::Release:
      r.kind = kHGCommandRelease;
      break;
    }
    records.push_back(r);
  }
}

void BM_RecordMixedCommands(benchmark::State& state) {
  World world;
  const Mix mix(true);
  for (auto _ : state) {
    world.Record(mix);
    state.PauseTiming();
    world.DropRecording();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_RecordMixedCommands)->Unit(benchmark::kMicrosecond);

void BM_VectorPushBackRecords(benchmark::State& state) {
  World world;
  const Mix mix(true);
  std::vector<Record64> records;
  records.reserve(kCommands);
  for (auto _ : state) {
    records.clear();
    FillVector(records, mix, world);
    benchmark::DoNotOptimize(records.data());
  }
  state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_VectorPushBackRecords)->Unit(benchmark::kMicrosecond);

void BM_ReplayIntoNopEntities(benchmark::State& state) {
  World world;
  const Mix mix(false);
  for (auto _ : state) {
    state.PauseTiming();
    world.Record(mix);
    world.system->SwapCommandBuffers();
    state.ResumeTiming();
    benchmark::DoNotOptimize(world.system->ReplayCommands());
  }
  state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_ReplayIntoNopEntities)->Unit(benchmark::kMicrosecond);

class RecordTarget {
public:
  virtual ~RecordTarget() = default;
  virtual bool Execute(const Record64& record) = 0;
};
// Two kinds of target, chosen where the compiler cannot see which, so that
// every call stays a real virtual call; all are of one kind at run time, as
// the no-op entities are.
class NopTarget final : public RecordTarget {
public:
  bool Execute(const Record64& record) override { return record.kind != 0; }
};
class OtherNopTarget final : public RecordTarget {
public:
  bool Execute(const Record64& record) override { return record.handle != 0; }
};
volatile bool g_otherTargets = false;
RecordTarget* MakeTarget() {
  if (g_otherTargets) return new OtherNopTarget;
  return new NopTarget;
}

void BM_VectorVirtualLoop(benchmark::State& state) {
  World world;
  const Mix mix(false);
  std::vector<Record64> records;
  records.reserve(kCommands);
  FillVector(records, mix, world);
  std::vector<RecordTarget*> targets;
  for (uint32_t i = 0; i < kEntities; ++i)
    targets.push_back(MakeTarget());
  benchmark::DoNotOptimize(targets.data());
  for (auto _ : state) {
    uint32_t handled = 0;
    for (const Record64& r : records)
      handled += targets[r.handle & (kEntities - 1)]->Execute(r);
    benchmark::DoNotOptimize(handled);
  }
  for (RecordTarget* t : targets)
    delete t;
  state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_VectorVirtualLoop)->Unit(benchmark::kMicrosecond);

void BM_AllocateAndReleaseHandle(benchmark::State& state) {
  World world;
  HGEntityManager& table = world.system->GetEntityManager();
  for (auto _ : state) {
    const uint32_t handle = table.AllocateHandle();
    table.ReleaseHandle(handle);
    benchmark::DoNotOptimize(handle);
  }
}
BENCHMARK(BM_AllocateAndReleaseHandle);

void BM_TwoMutexPairs(benchmark::State& state) {
  // The C library skips the bus lock while a process has a single thread;
  // the graphics system always runs beside its render thread.
  std::thread([] {}).join();
  std::mutex mutex;
  uint32_t value = 0;
  for (auto _ : state) {
    mutex.lock();
    ++value;
    mutex.unlock();
    mutex.lock();
    --value;
    mutex.unlock();
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_TwoMutexPairs);

} // namespace
