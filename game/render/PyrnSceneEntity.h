#pragma once
// The scene path of the game's world: the area scene a renderer hands to its
// plan (scene members, then one linked scene), the block scene that collects
// only the game draw entities whose 128-bit draw-group mask meets its own,
// the per-frame timing record the render thread hands back to the main
// thread (PyrnHgInfo and its entity), the packed area-and-block number and
// the text form of a draw-group word.
//
// Contract: the entities live on the render thread; the environment and
// linked-scene pointers of an area scene are resolved once, uncounted, and
// must outlive it. PyrnHgInfo records are owned by the graphics manager,
// which hands a different one to the render thread each frame.
#include <cstdint>

#include "engine/graphics/draw/HGSceneEntity.h"
#include "engine/graphics/entity/HGEntity.h"
#include "engine/runtime/text/KSBasicString.h"
#include "game/render/PyrnDrawEntity.h"
#include "game/sys/diag/PerfMan.h"

namespace NS_PYRN {

class DrawEnvManEntity;

// --- packed area and block -------------------------------------------------
// Bits 8 to 14 the area (0 to 127), bits 0 to 7 the block; -1 means none. The
// 16-bit and 32-bit forms hold the same pattern (the wide one sign-extended).
template <class T> struct AreaBlockIdT {
  T id = -1;

  static AreaBlockIdT Make(int32_t area, int32_t block) {
    if (area < 0 || block < 0) return AreaBlockIdT{};
    return AreaBlockIdT{static_cast<T>(((area << 8) & 0x7FFF) | (block & 0xFF))};
  }
  static AreaBlockIdT None() { return AreaBlockIdT{}; }
  int32_t GetArea() const { return id < 0 ? -1 : (static_cast<int32_t>(id) >> 8) & 0x7F; }
  int32_t GetBlock() const { return id < 0 ? -1 : static_cast<int32_t>(id) & 0xFF; }
  bool IsNone() const { return id == -1; }
  bool IsValid() const { return id != -1; }
  friend auto operator<=>(const AreaBlockIdT&, const AreaBlockIdT&) = default;
};
using AreaBlockId = AreaBlockIdT<int32_t>;
using AreaBlockId16 = AreaBlockIdT<int16_t>;

inline AreaBlockId Widen(AreaBlockId16 id) { return AreaBlockId{id.id}; }
inline AreaBlockId16 Narrow(AreaBlockId id) { return AreaBlockId16{static_cast<int16_t>(id.id)}; }
inline auto operator<=>(AreaBlockId a, AreaBlockId16 b) { return a <=> Widen(b); }
inline bool operator==(AreaBlockId a, AreaBlockId16 b) { return a == Widen(b); }

inline int32_t MakeAreaBlockId(int32_t area, int32_t block) { return AreaBlockId::Make(area, block).id; }
inline int16_t MakeAreaBlockId16(int32_t area, int32_t block) { return AreaBlockId16::Make(area, block).id; }

// The word of the mask at the index (an index above 3 reads as 0): bit 31
// down to bit 0 as U+25A0 (set) and U+25A1 (clear), a blank after bits 24,
// 16 and 8; 35 characters.
KSTX::KSWString FormatDrawGroupWord(const uint32_t words[4], int32_t index);
inline KSTX::KSWString FormatDrawGroupWord(const DrawGroupMask& mask, int32_t index) {
  return FormatDrawGroupWord(mask.words, index);
}

// --- per-frame timing hand-over ----------------------------------------------

// The performance markers of one timing record: switched off (the markers
// are empty operations), so only the enabled count and the layout matter.
struct PyrnHgMarkerSet {
  static constexpr int32_t kGroupCount = 33;
  int32_t enabledCount = 0;
  PerfStopwatch groups[kGroupCount];
  bool IsEnabled() const { return enabledCount > 0; }
  void BeginSection(int32_t) {}
  void EndSection(int32_t) {}
};

struct PyrnHgSection {
  uint64_t first = 0;
  uint64_t second = 0;
  uint32_t third = 0;
};

class PyrnHgInfo {
public:
  static constexpr int32_t kSectionCount = 32;

  void Clear();
  // Index 0 or 1 only: end - start modulo 2^32, one less when start > end.
  void SetGpuElapsed(int32_t index, uint64_t start, uint64_t end);
  uint64_t GetGpuElapsed(int32_t index) const;

  PyrnHgSection sections[kSectionCount];
  PyrnHgMarkerSet markers;
  uint64_t gpuElapsed[2] = {};
};

constexpr uint32_t kPyrnCommandSetHgInfoTarget = 0x8079;
constexpr uint32_t kPyrnCommandBeginHgInfoSection = 0x807A;
constexpr uint32_t kPyrnCommandEndHgInfoSection = 0x807B;

class PyrnHgInfoEntity : public KSHG::HGEntity {
public:
  PyrnHgInfoEntity(KSHG::HGSystem* system, uint32_t handle, uint32_t environment);
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  bool ExecuteCustomCommand(uint32_t kind, KSHG::HGCommandBuffer& reader) override;

  PyrnHgInfo* GetTarget() const { return target_; }
  PyrnHgMarkerSet& GetMarkers() { return markers_; }
  void BeginSection(int32_t id) {
    if (markers_.IsEnabled()) markers_.BeginSection(id);
  }
  void EndSection(int32_t id) {
    if (markers_.IsEnabled()) markers_.EndSection(id);
  }

private:
  DrawEnvManEntity* environment_;
  PyrnHgInfo* target_ = nullptr;
  PyrnHgMarkerSet markers_;
};

class PyrnHgInfoEntitySeed : public KSHG::HGEntitySeed {
public:
  explicit PyrnHgInfoEntitySeed(uint32_t env) : environment(env) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  KSHG::HGEntity* CreateEntity(KSHG::HGSystem* system, uint32_t handle) const override;
  uint32_t environment;
};

void RecordSetHgInfoTarget(KSHG::HGCommandBuffer& buffer, uint32_t handle, PyrnHgInfo* info);
void RecordBeginHgInfoSection(KSHG::HGCommandBuffer& buffer, uint32_t handle, int32_t id);
void RecordEndHgInfoSection(KSHG::HGCommandBuffer& buffer, uint32_t handle, int32_t id);

// --- scenes ---------------------------------------------------------------------

constexpr uint32_t kPyrnCommandSetBlockSceneMask = 0x805B;

class PyrnAreaSceneEntity : public KSHG::HGAddOrderSceneEntity {
public:
  PyrnAreaSceneEntity(KSHG::HGSystem* system, uint32_t handle, uint32_t stageMask, uint32_t groupMask,
                      uint32_t environment, uint32_t linkedScene);
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  // Members as the add-order scene collects them, then the linked scene,
  // inside timed section 1 of the environment's info entity.
  void Collect(KSHG::HGDrawEntitySelector& selector) override;

  KSHG::HGSceneEntity* GetLinkedScene() const { return linked_; }

private:
  DrawEnvManEntity* environment_;
  KSHG::HGSceneEntity* linked_;
};

class PyrnAreaSceneEntitySeed : public KSHG::HGAddOrderSceneEntitySeed {
public:
  PyrnAreaSceneEntitySeed(uint32_t env, uint32_t linked)
      : HGAddOrderSceneEntitySeed(0, KSHG::kHGAllDrawGroups), environment(env), linkedScene(linked) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  KSHG::HGEntity* CreateEntity(KSHG::HGSystem* system, uint32_t handle) const override;
  uint32_t environment;
  uint32_t linkedScene;
};

class PyrnBlockSceneEntity : public KSHG::HGAddOrderSceneEntity {
public:
  PyrnBlockSceneEntity(KSHG::HGSystem* system, uint32_t handle, uint32_t stageMask, uint32_t groupMask, int32_t area,
                       int32_t block);
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  bool ExecuteCustomCommand(uint32_t kind, KSHG::HGCommandBuffer& reader) override;
  // The members whose draw-group mask meets the scene's, in the base order.
  void Collect(KSHG::HGDrawEntitySelector& selector) override;

  int32_t GetArea() const { return area_; }
  int32_t GetBlock() const { return block_; }
  const DrawGroupMask& GetSceneMask() const { return mask_; }

private:
  int32_t area_;
  int32_t block_;
  DrawGroupMask mask_;
};

class PyrnBlockSceneEntitySeed : public KSHG::HGAddOrderSceneEntitySeed {
public:
  PyrnBlockSceneEntitySeed(int32_t a, int32_t b)
      : HGAddOrderSceneEntitySeed(0, KSHG::kHGAllDrawGroups), area(a), block(b) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  KSHG::HGEntity* CreateEntity(KSHG::HGSystem* system, uint32_t handle) const override;
  int32_t area;
  int32_t block;
};

void RecordSetBlockSceneMask(KSHG::HGCommandBuffer& buffer, uint32_t handle, const DrawGroupMask& mask);

} // namespace NS_PYRN
