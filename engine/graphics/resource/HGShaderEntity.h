#pragma once
// Shader entities: handle-addressed holders of one compiled shader each
// (vertex, fragment, compute), made from bytecode on the render thread or
// adopted from an existing shader object. Shader sets name the vertex and
// fragment ones per draw stage.
#include <cstdint>

#include "engine/graphics/device/KSShader.h"
#include "engine/graphics/entity/HGEntity.h"
#include "engine/graphics/entity/HGEntitySeed.h"
#include "engine/graphics/system/HGPayload.h"

namespace KSHG {

// Two and three words that nothing reads.
template <>
struct HGCommandPayload<kHGCommandFragmentShader66> : HGPayloadLayout<HGField<uint32_t, 4>, HGField<uint32_t, 4>> {};
template <>
struct HGCommandPayload<kHGCommandFragmentShader67>
    : HGPayloadLayout<HGField<uint32_t, 4>, HGField<uint32_t, 4>, HGField<uint32_t, 4>> {};

// Bytecode named by a seed: the bytes are read when the creation is
// replayed, so they must stay unchanged until then.
struct HGShaderBytecode {
  const void* bytes;
  int32_t size;
};

// The shared shape of the three classes: one owned reference on a shader
// object of class S, which may be none (its allocation failed or nothing was
// wrapped); a rejected bytecode leaves an object without a device program.
template <class S> class HGShaderEntityOf : public HGEntity {
public:
  using Shader = S;
  HGShaderEntityOf(HGSystem* system, uint32_t handle, S* shader) : HGEntity(system, handle), shader_(shader) {}
  ~HGShaderEntityOf() override { KSGR::KSReleaseGfxObject(shader_); }
  S* GetShader() const { return shader_; }

private:
  S* shader_;
};

class HGVertexShaderEntity : public HGShaderEntityOf<KSGR::KSVertexShader> {
public:
  using HGShaderEntityOf::HGShaderEntityOf;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
};

// Accepts kinds 66 and 67, whose words have no use on this platform.
class HGFragmentShaderEntity : public HGShaderEntityOf<KSGR::KSPixelShader> {
public:
  using HGShaderEntityOf::HGShaderEntityOf;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  bool ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) override;
};

class HGComputeShaderEntity : public HGShaderEntityOf<KSGR::KSComputeShader> {
public:
  using HGShaderEntityOf::HGShaderEntityOf;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
};

// A bytecode seed: the render thread makes a new shader object of the
// entity's kind and writes the bytecode into it.
template <class Entity> class HGShaderBytecodeSeedOf : public HGEntitySeed {
public:
  explicit HGShaderBytecodeSeedOf(const HGShaderBytecode& code) : bytecode(code) {}
  HGShaderBytecode bytecode;
};

class HGVertexShaderEntitySeed : public HGShaderBytecodeSeedOf<HGVertexShaderEntity> {
public:
  using HGShaderBytecodeSeedOf::HGShaderBytecodeSeedOf;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override;
};

class HGFragmentShaderEntitySeed : public HGShaderBytecodeSeedOf<HGFragmentShaderEntity> {
public:
  using HGShaderBytecodeSeedOf::HGShaderBytecodeSeedOf;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override;
};

class HGComputeShaderEntitySeed : public HGShaderBytecodeSeedOf<HGComputeShaderEntity> {
public:
  using HGShaderBytecodeSeedOf::HGShaderBytecodeSeedOf;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override;
};

// An object seed: the seed's reference on the shader passes to the entity.
template <class Entity> class HGShaderObjectSeedOf : public HGEntitySeed {
public:
  explicit HGShaderObjectSeedOf(typename Entity::Shader* object) : shader(object) {}
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override {
    return HGNewEntity<Entity>(system, handle, shader);
  }
  void ReleaseDeviceReferences() const override {
    if (shader) shader->Unref();
  }
  typename Entity::Shader* shader;
};

class HGVertexShaderEntitySeed_KSVertexShader : public HGShaderObjectSeedOf<HGVertexShaderEntity> {
public:
  using HGShaderObjectSeedOf::HGShaderObjectSeedOf;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
};

class HGFragmentShaderEntitySeed_KSPixelShader : public HGShaderObjectSeedOf<HGFragmentShaderEntity> {
public:
  using HGShaderObjectSeedOf::HGShaderObjectSeedOf;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
};

class HGComputeShaderEntitySeed_KSComputeShader : public HGShaderObjectSeedOf<HGComputeShaderEntity> {
public:
  using HGShaderObjectSeedOf::HGShaderObjectSeedOf;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
};

// Main thread.
uint32_t CreateVertexShaderEntity(HGSystem* system, const void* bytecode, int32_t size);
uint32_t CreateFragmentShaderEntity(HGSystem* system, const void* bytecode, int32_t size);
uint32_t CreateComputeShaderEntity(HGSystem* system, const void* bytecode, int32_t size);
// Take a reference on the object first; the entity owns it afterwards.
uint32_t WrapVertexShader(HGSystem* system, KSGR::KSVertexShader* shader);
uint32_t WrapPixelShader(HGSystem* system, KSGR::KSPixelShader* shader);
uint32_t WrapComputeShader(HGSystem* system, KSGR::KSComputeShader* shader);

} // namespace KSHG
