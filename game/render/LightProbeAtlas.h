#pragma once
// A pool of cube-map slots for light probes: one cube-texture array of a
// fixed format and face size, a stack of free slot numbers and a map from a
// probe's key to the slot it holds. The draw environment owns the atlases
// and hands one out per (format, face size).
//
// Contract: main thread only; the atlas holds one reference on its texture
// and releases it when destroyed. A slot freed must be one this atlas gave.
#include <cstdint>
#include <unordered_map>

#include "engine/kernel/allocator/KSStdAllocator.h"
#include "engine/runtime/container/KSVector.h"

namespace KSGR {
class KSTextureCube;
}
namespace KSHG {
class HGSystem;
}

namespace NS_PYRN {

class LightProbeAtlas {
public:
  static constexpr int32_t kNoSlot = -1;

  LightProbeAtlas();
  virtual ~LightProbeAtlas();
  LightProbeAtlas(const LightProbeAtlas&) = delete;
  LightProbeAtlas& operator=(const LightProbeAtlas&) = delete;

  // Makes the cube array for the system's draw device (none without a
  // device) with floor(log2 faceSize) + 1 mip levels, and fills the free
  // stack with 0 .. capacity - 1.
  void Construct(KSHG::HGSystem* system, int32_t format, uint32_t faceSize, int32_t capacity);
  bool Matches(int32_t format, uint32_t faceSize) const;
  // The next free slot, or kNoSlot when every slot is taken.
  int32_t AllocateSlot();
  // Ignores a slot when the stack holds every slot already.
  void FreeSlot(int32_t slot);
  // The key's entry, inserted with slot 0 when absent.
  int32_t& InsertProbe(uint32_t key);
  int32_t GetSlot(uint32_t key) { return InsertProbe(key); }
  // The key's slot goes back to the free stack and reads 0; the key stays.
  void ReleaseProbe(uint32_t key);

  KSGR::KSTextureCube* GetTexture() const { return texture_; }
  // The free slots left.
  int32_t GetFreeCount() const { return static_cast<int32_t>(free_.size()) - position_; }

private:
  using ProbeMap = std::unordered_map<uint32_t, int32_t, std::hash<uint32_t>, std::equal_to<uint32_t>,
                                      KSKR::KSStdAllocator<std::pair<const uint32_t, int32_t>>>;

  KSGR::KSTextureCube* texture_ = nullptr;
  ProbeMap probes_;
  KSUT::KSVector<int32_t> free_;
  int32_t position_ = 0;
};

} // namespace NS_PYRN
