#pragma once
// The framework's side of shader binding: constant-buffer, shader-constant,
// shader-context and shader-set entities. They are thin bases; the game's
// subclasses say what the constants are and how they reach the device.
#include <cstdint>

#include "engine/graphics/device/KSConstantBuffer.h"
#include "engine/graphics/entity/HGEntity.h"
#include "engine/graphics/entity/HGEntitySeed.h"

namespace KSGR {
class KSDrawContext;
}

namespace KSHG {

class HGDrawContext;
class HGFragmentShaderEntity;
class HGVertexShaderEntity;

constexpr int32_t kHGDrawStageCount = 32;

class HGConstantBufferEntitySeed;
class HGConstantBufferEntitySeed_KSConstantBuffer;

// Contract: render side. Owns one reference on its buffer, which may be none
// when the allocation failed; the size is the one asked for, whatever size
// the device buffer received.
class HGConstantBufferEntity : public HGEntity {
public:
  HGConstantBufferEntity(HGSystem* system, uint32_t handle, const HGConstantBufferEntitySeed& seed);
  HGConstantBufferEntity(HGSystem* system, uint32_t handle, const HGConstantBufferEntitySeed_KSConstantBuffer& seed);
  ~HGConstantBufferEntity() override;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  // Subclasses write their constants into the buffer here.
  virtual void Update(KSGR::KSDrawContext* context);

  KSGR::KSConstantBuffer* GetBuffer() const { return buffer_; }
  int32_t GetSize() const { return size_; }

private:
  KSGR::KSConstantBuffer* buffer_ = nullptr;
  int32_t size_ = 0;
};

// The two register counts a subclass's constructor raises; the framework
// never lowers them.
class HGShaderConstantEntity : public HGEntity {
public:
  using HGEntity::HGEntity;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  // Extension points without behaviour here. The second is not named
  // Release, which would hide the entity's reference release.
  virtual void Apply();
  virtual void ReleaseApplied();

  uint32_t GetVertexRegisterCount() const { return vertexRegisters_; }
  uint32_t GetFragmentRegisterCount() const { return fragmentRegisters_; }

protected:
  void RaiseRegisterCounts(uint32_t vertexRegisters, uint32_t fragmentRegisters);

private:
  uint32_t vertexRegisters_ = 0;
  uint32_t fragmentRegisters_ = 0;
};

// Told when the draw context binds and unbinds it, and before each draw.
class HGShaderContextEntity : public HGEntity {
public:
  using HGEntity::HGEntity;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  virtual void Bind(HGDrawContext* context, uint32_t vertexShader, uint32_t shaderContext);
  virtual void Unbind();
  virtual void PrepareDraw(HGDrawContext* context);
  void OnBind(HGDrawContext* context, uint32_t vertexShader, uint32_t shaderContext) {
    Bind(context, vertexShader, shaderContext);
  }
  void OnUnbind() { Unbind(); }
  void OnCommit(HGDrawContext* context) { PrepareDraw(context); }

  // What the draw context bound with this context; none while unbound.
  HGVertexShaderEntity* boundVertexShader = nullptr;
  HGFragmentShaderEntity* boundFragmentShader = nullptr;
};

// Per draw stage: declaration, vertex shader and fragment shader handles.
struct HGShaderStage {
  uint32_t declaration;
  uint32_t vertexShader;
  uint32_t fragmentShader;
};

// Built on the caller's stack and copied whole into the create command.
// Stages outside 0 to 31 stop the program.
class HGShaderSetEntitySeed : public HGEntitySeed {
public:
  explicit HGShaderSetEntitySeed(uint32_t shaderContext) : context_(shaderContext), stages_() {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override;

  virtual uint32_t GetShaderContext() const { return context_; }
  virtual void SetVertexDeclaration(int32_t stage, uint32_t handle);
  virtual uint32_t GetVertexDeclaration(int32_t stage) const;
  virtual void SetVertexShader(int32_t stage, uint32_t handle);
  virtual uint32_t GetVertexShader(int32_t stage) const;
  virtual void SetFragmentShader(int32_t stage, uint32_t handle);
  virtual uint32_t GetFragmentShader(int32_t stage) const;
  virtual void SetPermutation(int32_t stage, uint32_t declaration, uint32_t vertexShader, uint32_t fragmentShader);

protected:
  // For subclasses that fill many stages in a loop that has checked them.
  HGShaderStage* GetStageRecords() { return stages_; }

private:
  uint32_t context_;
  HGShaderStage stages_[kHGDrawStageCount];
};

// Contract: holds one entity reference on its context and on each non-zero
// stage handle for its whole life. A handle that named no live entity of the
// right class when the set was made is stored as 0.
class HGShaderSetEntity : public HGEntity {
public:
  HGShaderSetEntity(HGSystem* system, uint32_t handle, const HGShaderSetEntitySeed& seed);
  ~HGShaderSetEntity() override;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;

  virtual uint32_t GetShaderContext() const { return context_; }
  virtual uint32_t GetVertexDeclaration(int32_t stage, int32_t variant) const;
  virtual uint32_t GetVertexShader(int32_t stage) const;
  virtual uint32_t GetFragmentShader(int32_t stage) const;
  virtual void GetPermutation(int32_t stage, uint32_t* context, uint32_t* vertexShader, uint32_t* fragmentShader,
                              uint32_t* declaration, int32_t variant) const;
  // The stored handles of a stage in 0 to 31, read without a virtual call.
  const HGShaderStage& GetStageRecord(int32_t stage) const { return stages_[stage]; }

private:
  uint32_t Take(uint32_t handle, bool matches);

  uint32_t context_ = 0;
  HGShaderStage stages_[kHGDrawStageCount] = {};
};

class HGConstantBufferEntitySeed : public HGEntitySeed {
public:
  explicit HGConstantBufferEntitySeed(int32_t bytes) : size(bytes) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override;
  int32_t size;
};

class HGConstantBufferEntitySeed_KSConstantBuffer : public HGEntitySeed {
public:
  explicit HGConstantBufferEntitySeed_KSConstantBuffer(KSGR::KSConstantBuffer* object) : buffer(object) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override;
  void ReleaseDeviceReferences() const override;
  KSGR::KSConstantBuffer* buffer;
};

class HGShaderConstantEntitySeed : public HGEntitySeed {
public:
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override;
};

class HGShaderContextEntitySeed : public HGEntitySeed {
public:
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override;
};

// Main thread.
uint32_t CreateShaderContextEntity(HGSystem* system);
uint32_t CreateShaderSetEntity(HGSystem* system, const HGShaderSetEntitySeed& seed);
uint32_t CreateConstantBufferEntity(HGSystem* system, int32_t size);
uint32_t CreateShaderConstantEntity(HGSystem* system);

} // namespace KSHG
