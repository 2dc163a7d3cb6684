#pragma once
// The menu filter pass: one full-screen quad that reads a single source
// texture through the menu tone-mapping shader set (3592). The menu texture
// renderer places one in its scene to filter what it rendered into a
// texture; it draws only at the stages of bit 8 (0x100).
//
// Contract: render thread only. The entity holds the two handles and no
// reference: the source texture must stay alive while the entity may draw.
// The shader set is taken from the shader manager registered in the draw
// environment when the entity is made; a pass made without one (or before
// the set was loaded) draws nothing and changes no state. A set whose
// permutation has no vertex program binds but draws nothing, as any draw
// without a vertex program.
#include <cstdint>

#include "game/render/PyrnDrawEntity.h"

namespace NS_PYRN {

constexpr int32_t kMenuFilterShaderSet = 3592;
constexpr uint32_t kKyFilterStageMask = 0x100;

class KyFilterDrawEntity : public PyrnDrawSceneEntity {
public:
  KyFilterDrawEntity(KSHG::HGSystem* system, uint32_t handle, uint32_t groupMask, uint32_t environment,
                     uint32_t texture);
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  void Collect(KSHG::HGDrawEntitySelector& selector) override;
  // Draws only into a game draw context; any other draws nothing.
  void Draw(KSHG::HGDrawContext& context, uint64_t user) override;

  uint32_t GetTexture() const { return texture_; }
  uint32_t GetShaderSet() const { return shaderSet_; }

private:
  uint32_t texture_;
  uint32_t shaderSet_ = 0;
};

class KyFilterDrawEntitySeed : public PyrnDrawSceneEntitySeed {
public:
  KyFilterDrawEntitySeed(uint32_t env, uint32_t source)
      : PyrnDrawSceneEntitySeed(env, 0xFFFFFFFFu, 0), texture(source) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  KSHG::HGEntity* CreateEntity(KSHG::HGSystem* system, uint32_t handle) const override;

  uint32_t texture;
};

} // namespace NS_PYRN
