#pragma once
// The game's shader sets: the engine set under the game's own class, and the
// edge set, which adds per permutation a second vertex declaration and
// vertex shader (the multi-stream variant instanced draws bind). Every set
// the shader manager makes is an edge set. Builds on the engine's shader-set
// entity and seed.
//
// Contract: render thread (or the worker that owns the draw context) only.
// An edge set holds one entity reference per non-zero edge handle, taken per
// occurrence, and drops them before the engine set drops its own. A handle
// that named no live entity of the right class when the set was made is
// stored as 0. A permutation outside 0 to 31 stops the program.
#include <cstdint>

#include "engine/graphics/resource/HGShaderSetEntity.h"

namespace NS_PYRN {

class PyrnShaderSetEntitySeed;
class PyrnShaderSet_WithMultiStreamEdgeEntitySeed;

class PyrnShaderSetEntity : public KSHG::HGShaderSetEntity {
public:
  PyrnShaderSetEntity(KSHG::HGSystem* system, uint32_t handle, const KSHG::HGShaderSetEntitySeed& seed)
      : HGShaderSetEntity(system, handle, seed) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
};

class PyrnShaderSet_WithMultiStreamEdgeEntity : public PyrnShaderSetEntity {
public:
  PyrnShaderSet_WithMultiStreamEdgeEntity(KSHG::HGSystem* system, uint32_t handle,
                                          const PyrnShaderSet_WithMultiStreamEdgeEntitySeed& seed);
  ~PyrnShaderSet_WithMultiStreamEdgeEntity() override;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;

  // With the instanced flag: the edge declaration; without: the ordinary one.
  uint32_t GetVertexDeclaration(int32_t permutation, int32_t instanced) const override;
  // With the instanced flag the edge vertex shader and edge declaration come
  // out; the context and fragment shader are always the ordinary ones.
  void GetPermutation(int32_t permutation, uint32_t* context, uint32_t* vertexShader, uint32_t* fragmentShader,
                      uint32_t* declaration, int32_t instanced) const override;
  virtual uint32_t GetEdgeVertexShader(int32_t permutation, int32_t instanced) const;

private:
  uint32_t edgeDeclarations_[KSHG::kHGDrawStageCount] = {};
  uint32_t edgeVertexShaders_[KSHG::kHGDrawStageCount] = {};
};

// Same data as the engine seed; it makes a PyrnShaderSetEntity.
class PyrnShaderSetEntitySeed : public KSHG::HGShaderSetEntitySeed {
public:
  explicit PyrnShaderSetEntitySeed(uint32_t shaderContext) : HGShaderSetEntitySeed(shaderContext) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  KSHG::HGEntity* CreateEntity(KSHG::HGSystem* system, uint32_t handle) const override;
};

// Built on the caller's stack with every triple and edge pair 0, and copied
// whole into the creation command.
class PyrnShaderSet_WithMultiStreamEdgeEntitySeed : public PyrnShaderSetEntitySeed {
public:
  explicit PyrnShaderSet_WithMultiStreamEdgeEntitySeed(uint32_t shaderContext)
      : PyrnShaderSetEntitySeed(shaderContext) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  KSHG::HGEntity* CreateEntity(KSHG::HGSystem* system, uint32_t handle) const override;

  virtual void SetEdge(int32_t permutation, uint32_t declaration, uint32_t vertexShader);
  virtual uint32_t GetEdgeVertexDeclaration(int32_t permutation) const;
  virtual uint32_t GetEdgeVertexShader(int32_t permutation) const;

  // The same fields without the virtual call or the range check, for the
  // shader manager's build loop, which has checked the permutation.
  KSHG::HGShaderStage& Stage(int32_t permutation) { return GetStageRecords()[permutation]; }
  uint32_t& EdgeDeclaration(int32_t permutation) { return edges_.declarations[permutation]; }
  uint32_t& EdgeVertexShader(int32_t permutation) { return edges_.vertexShaders[permutation]; }

private:
  // One block, zeroed in one run: the loading step makes thousands of seeds.
  struct EdgePairs {
    uint32_t declarations[KSHG::kHGDrawStageCount];
    uint32_t vertexShaders[KSHG::kHGDrawStageCount];
  };
  EdgePairs edges_ = {};
};

// Main thread: records the creation of an edge set from the seed.
uint32_t CreatePyrnShaderSetEntity(KSHG::HGSystem* system, const PyrnShaderSet_WithMultiStreamEdgeEntitySeed& seed);
// Main thread: records the creation of an edge set whose seed, every triple
// and edge pair 0, is constructed in place in the command, and returns it
// with the handle. The caller fills it before it records anything else;
// the replay reads it only after the buffer is swapped.
PyrnShaderSet_WithMultiStreamEdgeEntitySeed* RecordPyrnShaderSetEntity(KSHG::HGSystem* system, uint32_t shaderContext,
                                                                       uint32_t* handle);

} // namespace NS_PYRN
