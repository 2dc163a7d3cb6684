#pragma once
// The game's draw-entity bases and the 128-bit draw-group mask they carry.
// PyrnDrawEntity is what block scenes and the ordering table collect one by
// one (models and their kin): a link to the draw environment, a draw-group
// mask, five draw-property bytes and the sort-depth queries. PyrnDrawSceneEntity
// is the base of the game's scene passes: it takes the framework's scene
// commands and keeps no members. PyrnDrawCommandBuffer is a byte buffer a
// main-thread recorder fills and a draw entity replays.
//
// Render module (game/render): the game's graphics manager and render
// entities over the engine's graphics system (engine/graphics) and the shell
// services (game/sys).
//
// Contract: entities are touched only on the render thread; the environment
// pointer is not counted and must outlive the entity.
#include <cstdint>

#include "engine/graphics/draw/HGSceneEntity.h"
#include "engine/graphics/system/HGCommandBuffer.h"
#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/math/KSVector.h"

namespace NS_PYRN {

class DrawEnvManEntity;

// 128 draw groups, compared and combined as one value.
struct DrawGroupMask {
  uint32_t words[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};

  static DrawGroupMask All() { return DrawGroupMask{}; }
  static DrawGroupMask None() { return DrawGroupMask{{0, 0, 0, 0}}; }
  bool IsNone() const { return (words[0] | words[1] | words[2] | words[3]) == 0; }
  DrawGroupMask Intersect(const DrawGroupMask& other) const {
    return DrawGroupMask{
        {words[0] & other.words[0], words[1] & other.words[1], words[2] & other.words[2], words[3] & other.words[3]}};
  }
  friend bool operator==(const DrawGroupMask& a, const DrawGroupMask& b) {
    return a.words[0] == b.words[0] && a.words[1] == b.words[1] && a.words[2] == b.words[2] && a.words[3] == b.words[3];
  }
};
static_assert(sizeof(DrawGroupMask) == 16);

// Five bytes copied as a unit; of byte 2 only bit 0 belongs to the record.
struct PyrnDrawProperties {
  uint8_t bytes[5] = {};
};
constexpr uint8_t kDrawPropertyByte2Mask = 0x01;
// Copies the record; byte 2 keeps the destination's bits other than bit 0.
void CopyDrawProperties(PyrnDrawProperties& to, const PyrnDrawProperties& from);

// Custom commands of the game draw entity.
constexpr uint32_t kPyrnCommandSetDrawGroupMask = 0x8042;
constexpr uint32_t kPyrnCommandSetModelCategory = 0x8043;

class PyrnDrawEntity : public KSHG::HGDrawEntity {
public:
  PyrnDrawEntity(KSHG::HGSystem* system, uint32_t handle, uint32_t stageMask, uint32_t groupMask, uint32_t environment,
                 const PyrnDrawProperties& properties);
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  bool ExecuteCustomCommand(uint32_t kind, KSHG::HGCommandBuffer& reader) override;
  void Collect(KSHG::HGDrawEntitySelector& selector) override;

  virtual float GetSortDepth(const KSMT::KS_MATRIX44& view) const;
  virtual float GetNearSortDepth(const KSMT::KS_MATRIX44& view) const { return GetSortDepth(view); }
  virtual float GetCenterSortDepth(const KSMT::KS_MATRIX44& view) const { return GetSortDepth(view); }
  virtual float GetFarSortDepth(const KSMT::KS_MATRIX44& view) const { return GetSortDepth(view); }
  virtual bool GetCollectorFlag() const { return false; }
  virtual DrawGroupMask GetDrawGroupMask() const { return drawGroups_; }
  virtual void GetDrawProperties(PyrnDrawProperties& out) const { CopyDrawProperties(out, properties_); }
  virtual const PyrnDrawProperties* GetDrawPropertiesPtr() const { return &properties_; }

  DrawEnvManEntity* GetEnvironment() const { return environment_; }
  // The framework group mask, which command 0x8043 replaces.
  uint32_t GetModelCategory() const { return category_; }

private:
  DrawEnvManEntity* environment_;
  DrawGroupMask drawGroups_;
  PyrnDrawProperties properties_;
  uint32_t category_;
};

class PyrnDrawEntitySeed : public KSHG::HGDrawEntitySeed {
public:
  PyrnDrawEntitySeed(uint32_t env, const PyrnDrawProperties& props)
      : HGDrawEntitySeed(0, KSHG::kHGAllDrawGroups), environment(env), properties(props) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  KSHG::HGEntity* CreateEntity(KSHG::HGSystem* system, uint32_t handle) const override;

  uint32_t environment;
  PyrnDrawProperties properties;
};

class PyrnDrawSceneEntity : public KSHG::HGSceneEntity {
public:
  PyrnDrawSceneEntity(KSHG::HGSystem* system, uint32_t handle, uint32_t stageMask, uint32_t groupMask,
                      uint32_t environment);
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  // Scene kinds are accepted and do nothing: a pass keeps no members.
  void AddEntity(uint32_t) override {}
  void RemoveEntity(uint32_t) override {}

  DrawEnvManEntity* GetEnvironment() const { return environment_; }

private:
  DrawEnvManEntity* environment_;
};

class PyrnDrawSceneEntitySeed : public KSHG::HGSceneEntitySeed {
public:
  explicit PyrnDrawSceneEntitySeed(uint32_t env, uint32_t stages = 0, uint32_t groups = KSHG::kHGAllDrawGroups)
      : HGSceneEntitySeed(stages, groups), environment(env) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  KSHG::HGEntity* CreateEntity(KSHG::HGSystem* system, uint32_t handle) const override;

  uint32_t environment;
};

// Main thread: the draw entity's two commands.
void RecordSetDrawGroupMask(KSHG::HGCommandBuffer& buffer, uint32_t handle, const DrawGroupMask& mask);
void RecordSetModelCategory(KSHG::HGCommandBuffer& buffer, uint32_t handle, uint32_t category);

// A byte buffer that either owns its memory (from the allocator it was given)
// or borrows the main thread's until the next Attach.
class PyrnDrawCommandBuffer {
public:
  PyrnDrawCommandBuffer(uint8_t mode, uint64_t capacity, KSKR::KSAllocator* allocator);
  virtual ~PyrnDrawCommandBuffer();
  PyrnDrawCommandBuffer(const PyrnDrawCommandBuffer&) = delete;
  PyrnDrawCommandBuffer& operator=(const PyrnDrawCommandBuffer&) = delete;

  // Frees owned memory and clears; capacity 0 leaves the buffer empty. Given
  // memory is borrowed (cursor = the given one, or the memory); without
  // memory the buffer allocates and owns capacity bytes.
  void Attach(uint64_t capacity, uint8_t* memory, uint8_t* cursor);

  uint8_t GetMode() const { return mode_; }
  bool OwnsMemory() const { return owns_; }
  uint8_t* GetCursor() const { return cursor_; }
  uint8_t* GetBase() const { return base_; }
  uint64_t GetCapacity() const { return capacity_; }

private:
  void Allocate(uint64_t capacity);
  void Free();

  uint8_t mode_;
  bool owns_ = false;
  uint8_t* cursor_ = nullptr;
  uint64_t capacity_ = 0;
  uint8_t* base_ = nullptr;
  KSKR::KSAllocator* allocator_;
};

} // namespace NS_PYRN
