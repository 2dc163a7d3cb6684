// Feeds arbitrary bytes to a shader-bundle capsule as its loaded file: the
// capsule hands what it can read to the vertex-, fragment- and compute-
// program managers, the first vertex and fragment programs it got go into
// shader-manager slots, and one shader set is built from them. Everything
// is then given back. Stops the process when a program outlives the bundle
// and its slots, or when the entity heap does not get every block back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/graphics/device/KSDrawDevice.h"
#include "engine/graphics/device/KSGfxReferenceCountObject.h"
#include "engine/graphics/system/HGSystem.h"
#include "engine/kernel/allocator/KSGraphicsAllocatorRegistry.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/allocator/KSStdAllocator.h"
#include "engine/kernel/heap/KSDefaultHeapStrategy.h"
#include "engine/kernel/heap/KSDynamicHeap.h"
#include "engine/kernel/heap/KSRegularHeap.h"
#include "game/render/ShaderMan.h"
#include "game/res/ShaderbndFileCap.h"
#include "game/sys/MemoryDomain.h"
#include "platform/gpu/Gpu.h"

namespace {

using namespace NS_PYRN;
using EntityHeap = KSKR::KSDynamicHeap<KSKR::KSDefaultHeapStrategy<KSKR::KSRegularHeap, KSKR::KSMultiThreadingPolicy>>;

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "shader bundle broken: %s\n", what);
  std::abort();
}

constexpr size_t kHeapSize = 16u << 20;

int32_t CountOf(const ResCapHashTable& table) {
  std::vector<ResCap*> chain;
  int32_t n = 0;
  for (uint32_t bucket = 0; bucket < table.GetBucketCount(); ++bucket) {
    chain.clear();
    n += table.CollectBucket(chain, bucket);
  }
  return n;
}

struct World {
  World() {
    platform::gpu::SetGpuConfig(platform::gpu::GpuConfig());
    KSGraphicsAllocatorContext* context = KSGetGraphicsAllocatorContext();
    KSSetGraphicsObjectAllocator(context, KSGetRuntimeHeapAllocator());
    KSSetShaderBytecodeAllocator(context, KSGetRuntimeHeapAllocator());
    factory = KSGR::KSCreateSDObjectFactory();
    device = KSGR::KSCreateDrawDevice(factory);
    KSGR::KSDrawDeviceParams params{};
    Check(device && device->Setup(nullptr) && device->Initialize(params), "no draw device");
    heap.Initialize(std::aligned_alloc(4096, kHeapSize), kHeapSize, 0);
    system = new KSHG::HGSystem(heap.GetAllocator(), 4096, 1u << 20);
    system->SetDrawDevice(device);
    SetResGraphicsSystem(system);
    VpoMan::Create();
    FpoMan::Create();
    CpoMan::Create();
    ShaderMan::Create();
    Check(ShaderMan::Exists() && VpoMan::Exists() && FpoMan::Exists() && CpoMan::Exists(), "no managers");
    system->SubmitFrame();
    baseline = heap.GetAllocator()->GetAllocatedBlockCount();
  }
  KSGR::KSSDObjectFactory* factory = nullptr;
  KSGR::KSDrawDevice* device = nullptr;
  EntityHeap heap;
  KSHG::HGSystem* system = nullptr;
  size_t baseline = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  ShaderMan& man = *ShaderMan::GetInstance();
  auto* bundle = KSNewObject<ShaderbndFileCap>(g_MemoryDomainAllocator[MD_MAIN], nullptr);
  Check(bundle != nullptr, "no room for the capsule");
  bundle->HandOver(data, size);

  int32_t vertexSlot = 0;
  int32_t fragmentSlot = 0;
  for (int32_t i = 0; i < bundle->GetCount(); ++i) {
    const ShaderbndFileCap::Record& record = bundle->GetRecords()[i];
    if (record.kind == ShaderbndFileCap::kRecordVertex && vertexSlot < 2)
      man.SetVertexProgram(++vertexSlot, static_cast<VpoResCap*>(record.resource));
    if (record.kind == ShaderbndFileCap::kRecordFragment && fragmentSlot < 2)
      man.SetFragmentProgram(++fragmentSlot, static_cast<FpoResCap*>(record.resource));
  }
  const ShaderProgramRecord records[] = {{8, 0, 0, 1, 1, 0, 2}, {0, 0, 0, 2, 2, 0, 0}};
  man.CreateShaderSetExact(1, 0, records, 2);
  // The bundle may go in the same frame as its programs were used.
  KSDeleteObject(bundle);
  for (int32_t slot = 1; slot <= 2; ++slot) {
    man.ReleaseVertexProgram(slot);
    man.ReleaseFragmentProgram(slot);
  }
  man.ReleaseShaderSetIfNotUsed(1);
  Check(CountOf(VpoMan::GetInstance()->GetTable()) == 0, "a vertex program outlived its holders");
  Check(CountOf(FpoMan::GetInstance()->GetTable()) == 0, "a fragment program outlived its holders");
  Check(CountOf(CpoMan::GetInstance()->GetTable()) == 0, "a compute program outlived its holders");
  world.system->SubmitFrame();
  world.system->SubmitFrame();
  Check(world.heap.GetAllocator()->GetAllocatedBlockCount() == world.baseline, "entities left alive");
  return 0;
}
