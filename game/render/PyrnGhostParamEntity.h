#pragma once
// The ghost-look constants: a table of 22 slots of ghost parameter blocks
// (named material parameter sets that the material loading step sends, one
// command per slot) and the writers that turn a slot, a blend with a second
// slot and the time into the ghost colours and a flickering ghost light in
// the pixel registers. Two pure selectors decide on the main thread whether
// a character is drawn as a ghost and with which slot.
//
// Contract: the slot table changes only while commands replay on the render
// thread; the writers run on the thread that owns the draw context. The
// blocks belong to the material-parameter manager and stay loaded for the
// whole run; the entity only refers to them. A slot index outside 0 to 21,
// in a command or a query, names no block.
#include <atomic>
#include <cstdint>

#include "engine/math/KSVector.h"
#include "game/render/PyrnShaderConstantEntity.h"

namespace KSHG {
class HGDrawContext;
}

namespace NS_PYRN {

constexpr uint32_t kPyrnCommandSetGhostSlot = 0x8033;
constexpr int32_t kGhostSlotCount = 22;
// The slot whose ghost colours pulse with time.
constexpr int32_t kGhostSlotTreasure = 11;
// A block the model contexts may read directly carries this flag.
constexpr uint32_t kGhostParamRowEnabled = 0x400;

// The fields of a ghost material parameter set, by their parameter names.
struct GhostParamBlock {
  KSMT::KS_VECTOR4AL edgeColor = {};      // "g_GhostEdgeColor"
  KSMT::KS_VECTOR4AL texColor = {};       // "g_GhostTexColor"
  KSMT::KS_VECTOR4AL lightPosOffset = {}; // "g_GhostLightPosOffset" (x, y, z)
  KSMT::KS_VECTOR4AL lightColor = {};     // "g_GhostLightColor" (r, g, b)
  float lightColorPower = 0.0f;           // "g_GhostLightColorPower"
  float lightFadeStart = 0.0f;            // "g_GhostLightFadeStart"
  float lightFadeEnd = 0.0f;              // "g_GhostLightFadeEnd"
  float overrideRoughness = -1.0f;        // "g_GhostOverrideRoughness", -1 when unset
  float overrideMetalness = -1.0f;        // "g_GhostOverrideMetalness", -1 when unset
  uint32_t flags = 0;
};

// The viewpoint and the drawn model's position, in one space.
struct GhostPositions {
  KSMT::KS_VECTOR4AL viewpoint;
  KSMT::KS_VECTOR4AL model;
};

// The point-light falloff mode (0 "LEGACY_LINEAR", 1 "YEPO", 2
// "YEPO_WITH_START", 3 "PERCEIVED_LINEAR", 4 "FIXED_LINEAR"). A debug page
// may change it while workers draw, hence an atomic.
constexpr int32_t kDefaultPointLightFalloffMode = 3;
std::atomic<int32_t>& PointLightFalloffMode();

// The flicker of the ghost light at t seconds: 1 plus the current segment's
// amplitude times a raised cosine over the segment, in a 2.5 s cycle. A
// negative t counts back from the cycle's end; a t that is not finite gives
// 1.
float GhostLightPulse(float t);

class ShaderConstant_GhostParamEntity final : public PyrnShaderConstantEntity {
public:
  ShaderConstant_GhostParamEntity(KSHG::HGSystem* system, uint32_t handle);
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  void Apply() override {}
  void UpdateFrame() override {}
  // Takes 0x8033 (slot, block); other kinds go to the base class.
  bool ExecuteCustomCommand(uint32_t kind, KSHG::HGCommandBuffer& reader) override;

  // Main thread: 1 when the character is drawn with a ghost look.
  static int32_t IsGhostDraw(int32_t characterType, int32_t phantomKind, bool iron);
  // Main thread: the slot (0 to 21) of the character's ghost parameters.
  static int32_t SelectGhostSlot(int32_t characterType, int32_t vowType, int32_t playerSelector, int32_t phantomKind,
                                 bool iron);

  // Pixel c36 to c38, c76 and c77 for slot i blended with slot j (0 for
  // none) by weight w at t seconds; positions may be null.
  void WriteGhost(KSHG::HGDrawContext& context, float t, int32_t i, float w, int32_t j,
                  const GhostPositions* positions) const;
  // A block given directly; null writes nothing.
  void WriteGhostBlock(KSHG::HGDrawContext& context, const GhostParamBlock* block) const;

  // The slot's block; null for an empty slot or an index outside 0 to 21.
  const GhostParamBlock* GetSlotBlock(int32_t slot) const;
  // The slot's block when it carries kGhostParamRowEnabled, else null.
  const GhostParamBlock* GetGhostParamRow(int32_t slot) const;
  // The override roughness and metalness of row k, or of rows k and j
  // blended by t (NaN taken as 0); -1 and -1 when k is 0 or a row needed
  // is absent.
  void GetGhostParamRange(int32_t k, float t, int32_t j, float& lo, float& hi) const;

private:
  void WriteGhostLight(KSHG::HGDrawContext& context, const GhostParamBlock* block, float t,
                       const GhostPositions* positions) const;

  const GhostParamBlock* slots_[kGhostSlotCount] = {};
};

using ShaderConstant_GhostParamEntitySeed = PyrnShaderConstantClassSeed<ShaderConstant_GhostParamEntity>;

// Main thread: records command 0x8033 for the entity.
void RecordGhostSlot(KSHG::HGCommandBuffer& buffer, uint32_t handle, int32_t slot, const GhostParamBlock* block);

} // namespace NS_PYRN
