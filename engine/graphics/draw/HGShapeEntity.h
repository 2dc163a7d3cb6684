#pragma once
// Shape entities: simple geometry that is not a model. A mesh already held
// by a vertex entity is drawn as an indexed triangle list with a shader set,
// placed by a world matrix, tinted by two colours and culled by a region in
// the entity's local space. Four classes work together: the shape
// shader-constant entity declares the 14 vertex registers shape drawing
// fills, the shape shader context makes the draw context upload them, the
// shape draw entity carries the matrix and colours (kinds 69 and 70), and
// the shape primitive draw entity culls and draws.
//
// Contract: render side, like every entity; the creators and recorders run
// on the main thread and only allocate handles and record. Handles named by
// a seed are checked when the entity is made: one that names no live entity
// of the expected class is held as none (and draws with nothing bound). A
// region larger than the seed's 96-byte storage is refused by the creator.
#include <cstddef>
#include <cstdint>

#include "engine/graphics/draw/HGDrawEntity.h"
#include "engine/graphics/draw/HGRegion.h"
#include "engine/graphics/resource/HGShaderSetEntity.h"
#include "engine/graphics/system/HGPayload.h"
#include "engine/math/KSVector.h"

namespace KSHG {

// What shape drawing reads for one draw: the world matrix (rows, translation
// in the last row), then the two colours.
struct alignas(16) HGShapeBlock {
  KSMT::KS_MATRIX44 world;
  KSMT::KS_VECTOR4AL colour0;
  KSMT::KS_VECTOR4AL colour1;
};
static_assert(sizeof(HGShapeBlock) == 96, "the shape block is 96 bytes");

// The vertex registers a shape draw writes: 0-3 the transposed
// world x view x projection, 4-7 the transposed world matrix, 8-11 the
// transposed camera world matrix, 12 and 13 the colours.
constexpr uint32_t kHGShapeVertexRegisters = 14;
constexpr uint32_t kHGShapeStageMask = 1u << 8;
constexpr size_t kHGShapeRegionStorage = 96;
// The variant a shape draw asks its shader set for: none in particular.
constexpr int32_t kHGShapeShaderVariant = -1;

template <> struct HGCommandPayload<kHGCommandShapeSetWorldMatrix> : HGPayloadLayout<HGField<KSMT::KS_MATRIX44, 16>> {};
template <>
struct HGCommandPayload<kHGCommandShapeSetColours>
    : HGPayloadLayout<HGField<KSMT::KS_VECTOR4AL, 16>, HGField<KSMT::KS_VECTOR4AL, 16>> {};

class HGShapeShaderConstantEntity : public HGShaderConstantEntity {
public:
  HGShapeShaderConstantEntity(HGSystem* system, uint32_t handle);
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  void Apply() override;
  void ReleaseApplied() override;
};

// Holds one reference on its constant entity for its whole life.
class HGShapeShaderContextEntity : public HGShaderContextEntity {
public:
  HGShapeShaderContextEntity(HGSystem* system, uint32_t handle, uint32_t constants);
  ~HGShapeShaderContextEntity() override;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  // Raises the draw context's staged register counts to the constant
  // entity's; never lowers them.
  void Bind(HGDrawContext* context, uint32_t vertexShader, uint32_t shaderContext) override;
  void Unbind() override;

  uint32_t GetConstantHandle() const { return constantHandle_; }
  HGShapeShaderConstantEntity* GetConstants() const { return constants_; }

private:
  uint32_t constantHandle_ = 0;
  HGShapeShaderConstantEntity* constants_ = nullptr;
};

class alignas(16) HGShapeDrawEntity : public HGDrawEntity {
public:
  // Identity matrix, both colours (1, 1, 1, 1).
  HGShapeDrawEntity(HGSystem* system, uint32_t handle, uint32_t stageMask, uint32_t groupMask);
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  // Kinds 69 and 70; a payload too short for its fields changes nothing.
  bool ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) override;

  const HGShapeBlock& GetShapeBlock() const { return block_; }
  const KSMT::KS_MATRIX44& GetWorldMatrix() const { return block_.world; }
  const KSMT::KS_VECTOR4AL& GetColour0() const { return block_.colour0; }
  const KSMT::KS_VECTOR4AL& GetColour1() const { return block_.colour1; }

private:
  HGShapeBlock block_;
};

class HGShapePrimitiveDrawEntitySeed;

// Drawn at stage 8 only, whatever its seed says. Holds one reference on its
// shader set and one on its vertex entity.
class alignas(16) HGShapePrimitiveDrawEntity : public HGShapeDrawEntity {
public:
  HGShapePrimitiveDrawEntity(HGSystem* system, uint32_t handle, const HGShapePrimitiveDrawEntitySeed& seed);
  ~HGShapePrimitiveDrawEntity() override;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  // The local-space region, untransformed.
  const HGRegion& GetRegion() const override { return *region_; }
  // Culls the region moved by the world matrix; offers itself with user
  // value 0.
  void Collect(HGDrawEntitySelector& selector) override;
  // user 0 draws the entity's own block, otherwise the address of another
  // HGShapeBlock (any alignment). Without a current camera nothing is bound
  // or drawn: the registers would hold no meaningful transform.
  void Draw(HGDrawContext& context, uint64_t user) override;

  uint32_t GetShaderSet() const { return shaderSet_; }
  uint32_t GetVertexEntity() const { return vertexEntity_; }
  uint32_t GetSpareValue() const { return spare_; }
  uint32_t GetIndexCount() const { return indexCount_; }

private:
  uint32_t shaderSet_ = 0;
  uint32_t vertexEntity_ = 0;
  uint32_t spare_ = 0;
  uint32_t indexCount_ = 0;
  alignas(16) unsigned char regionStorage_[kHGShapeRegionStorage];
  HGRegion* region_ = nullptr;
};

class HGShapeShaderConstantEntitySeed : public HGShaderConstantEntitySeed {
public:
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override;
};

class HGShapeShaderContextEntitySeed : public HGShaderContextEntitySeed {
public:
  explicit HGShapeShaderContextEntitySeed(uint32_t constants) : constantHandle(constants) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override;

  uint32_t constantHandle;
};

class HGShapeDrawEntitySeed : public HGDrawEntitySeed {
public:
  using HGDrawEntitySeed::HGDrawEntitySeed;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override;
};

// Built in place in the create command; its region is a copy made with the
// region's CopyTo. A region that does not fit the storage stops the program
// (the creators refuse it before a seed is made).
class HGShapePrimitiveDrawEntitySeed : public HGShapeDrawEntitySeed {
public:
  HGShapePrimitiveDrawEntitySeed(uint32_t stages, uint32_t groups, uint32_t shaderSetHandle, uint32_t vertexHandle,
                                 uint32_t spare, uint32_t indices, const HGRegion& region);
  // A copy holds its own copy of the region.
  HGShapePrimitiveDrawEntitySeed(const HGShapePrimitiveDrawEntitySeed& other);
  HGShapePrimitiveDrawEntitySeed& operator=(const HGShapePrimitiveDrawEntitySeed&) = delete;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override;
  const HGRegion& GetRegion() const { return *region_; }

  uint32_t shaderSet;
  uint32_t vertexEntity;
  uint32_t spareValue;
  uint32_t indexCount;

private:
  alignas(16) unsigned char regionStorage_[kHGShapeRegionStorage];
  const HGRegion* region_;
};

// Anything that can describe a shape primitive to the second creator.
class HGShapeDescription {
public:
  virtual ~HGShapeDescription() = default;
  virtual uint32_t GetShaderSet() const = 0;
  virtual uint32_t GetVertexEntity() const = 0;
  virtual uint32_t GetSpareValue() const = 0;
  virtual uint32_t GetIndexCount() const = 0;
  virtual const HGRegion& GetRegion() const = 0;
};

// Main thread.
uint32_t CreateShapeShaderConstantEntity(HGSystem* system);
uint32_t CreateShapeShaderContextEntity(HGSystem* system, uint32_t constants);
// Stage mask 0 and every group in the seed. Returns 0 and records nothing
// when the region is larger than the seed's 96-byte storage (a frustum).
uint32_t CreateShapePrimitiveDrawEntity(HGSystem* system, uint32_t shaderSet, uint32_t vertexEntity, uint32_t spare,
                                        uint32_t indexCount, const HGRegion& region);
uint32_t CreateShapePrimitiveDrawEntity(HGSystem* system, const HGShapeDescription& description);
void RecordShapeWorldMatrix(HGCommandBuffer& buffer, uint32_t shape, const KSMT::KS_MATRIX44& world);
void RecordShapeColours(HGCommandBuffer& buffer, uint32_t shape, const KSMT::KS_VECTOR4AL& colour0,
                        const KSMT::KS_VECTOR4AL& colour1);

} // namespace KSHG
