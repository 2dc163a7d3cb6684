#pragma once
// The shader manager's render-side twin: tables, indexed by slot, of the
// shader-set, shader-constant, shader-context and compute-shader entities
// that draw code reaches without any lookup by name. The main-thread shader
// manager (ShaderMan.h) changes the tables only through the custom commands
// below, so a change recorded in a frame holds from that frame's replay on.
// Builds on the engine's entity framework and shader entities.
//
// Ownership: a set, constant or context entry owns its entity's creation
// reference (the set command stores without adding one, the clear command
// drops it). A compute entry is the handle of an entity its program capsule
// owns; it is looked up where it is read, so a program released on the main
// side reads as none instead of a freed entity. The destructor does not walk
// the tables.
//
// Threads: the command handlers write on the render thread during replay;
// draw code reads during plan execution, which never overlaps replay.
#include <cstdint>

#include "engine/graphics/entity/HGEntity.h"
#include "engine/graphics/entity/HGEntitySeed.h"

namespace KSHG {
class HGComputeShaderEntity;
class HGShaderConstantEntity;
class HGShaderContextEntity;
class HGShaderSetEntity;
} // namespace KSHG

namespace NS_PYRN {

constexpr int32_t kShaderSetCount = 3643;
constexpr int32_t kShaderConstantSlotCount = 27;
constexpr int32_t kShaderContextSlotCount = 9;
constexpr int32_t kComputeProgramSlotCount = 16;

// Payloads are signed 32-bit words in the order given.
constexpr uint32_t kShaderManCommandSetShaderSet = 0x8029;          // handle, set index
constexpr uint32_t kShaderManCommandReleaseShaderSet = 0x802A;      // set index
constexpr uint32_t kShaderManCommandSetShaderConstant = 0x802B;     // handle, constant slot
constexpr uint32_t kShaderManCommandReleaseShaderConstant = 0x802C; // constant slot
constexpr uint32_t kShaderManCommandSetShaderContext = 0x802D;      // handle, context slot
constexpr uint32_t kShaderManCommandReleaseShaderContext = 0x802E;  // context slot
constexpr uint32_t kShaderManCommandSetComputeShader = 0x802F;      // handle, compute slot
constexpr uint32_t kShaderManCommandReleaseComputeShader = 0x8030;  // compute slot

class ShaderManEntity final : public KSHG::HGEntity {
public:
  using HGEntity::HGEntity;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  // Takes the eight kinds above (an index outside its table, or a payload
  // too short, changes nothing); any other kind is not handled.
  bool ExecuteCustomCommand(uint32_t kind, KSHG::HGCommandBuffer& reader) override;

  // Null for an empty entry or an index outside the table.
  KSHG::HGShaderSetEntity* GetShaderSet(int32_t setIndex) const;
  KSHG::HGShaderConstantEntity* GetShaderConstant(int32_t slot) const;
  KSHG::HGShaderContextEntity* GetShaderContext(int32_t slot) const;
  KSHG::HGComputeShaderEntity* GetComputeShader(int32_t slot) const;

private:
  template <class T, int32_t N> bool SetOwned(T* (&table)[N], KSHG::HGCommandBuffer& reader);
  template <class T, int32_t N> bool ReleaseOwned(T* (&table)[N], KSHG::HGCommandBuffer& reader);

  KSHG::HGShaderSetEntity* sets_[kShaderSetCount] = {};
  KSHG::HGShaderConstantEntity* constants_[kShaderConstantSlotCount] = {};
  KSHG::HGShaderContextEntity* contexts_[kShaderContextSlotCount] = {};
  uint32_t computeShaders_[kComputeProgramSlotCount] = {};
};

// No payload.
class ShaderManEntitySeed final : public KSHG::HGEntitySeed {
public:
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  KSHG::HGEntity* CreateEntity(KSHG::HGSystem* system, uint32_t handle) const override;
};

} // namespace NS_PYRN
