#pragma once
// Vertex entities: handle-addressed geometry on the render side. A vertex
// declaration entity holds one declaration; a vertex entity one stream (and
// an optional index buffer); a multi-stream vertex entity up to four streams.
// Drawers fetch streams, strides and index buffers through the vertex-base
// operations without knowing the concrete class.
#include <cstdint>

#include "engine/graphics/device/KSVertexDeclaration.h"
#include "engine/graphics/entity/HGEntity.h"
#include "engine/graphics/entity/HGEntitySeed.h"

namespace KSHG {

constexpr int32_t kHGMaxVertexStreams = 4;

// Contract: immutable after creation; render side only.
class HGVertexBaseEntity : public HGEntity {
public:
  using HGEntity::HGEntity;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  // None, with stride 0, for a stream that does not exist.
  virtual KSGR::KSVertexBuffer* GetVertexBuffer(int32_t set, int32_t stream, int32_t* stride) const = 0;
  virtual KSGR::KSVertexBuffer* GetVertexBuffer(int32_t set, int32_t stream) const = 0;
  virtual int32_t GetVertexStride(int32_t set, int32_t stream) const = 0;
  virtual KSGR::KSIndexBuffer* GetIndexBuffer(int32_t set) const = 0;
};

class HGVertexEntitySeed;
class HGMultiStreamVertexEntitySeed;

// Stream 0 only; the entity owns one reference on each non-null buffer.
class HGVertexEntity : public HGVertexBaseEntity {
public:
  HGVertexEntity(HGSystem* system, uint32_t handle, const HGVertexEntitySeed& seed);
  ~HGVertexEntity() override;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  KSGR::KSVertexBuffer* GetVertexBuffer(int32_t set, int32_t stream, int32_t* stride) const override;
  KSGR::KSVertexBuffer* GetVertexBuffer(int32_t set, int32_t stream) const override;
  int32_t GetVertexStride(int32_t set, int32_t stream) const override;
  KSGR::KSIndexBuffer* GetIndexBuffer(int32_t) const override { return indexBuffer_; }

private:
  KSGR::KSVertexBuffer* vertexBuffer_;
  int32_t stride_;
  KSGR::KSIndexBuffer* indexBuffer_;
};

// Streams 0 to 3.
class HGMultiStreamVertexEntity : public HGVertexBaseEntity {
public:
  HGMultiStreamVertexEntity(HGSystem* system, uint32_t handle, const HGMultiStreamVertexEntitySeed& seed);
  ~HGMultiStreamVertexEntity() override;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  KSGR::KSVertexBuffer* GetVertexBuffer(int32_t set, int32_t stream, int32_t* stride) const override;
  KSGR::KSVertexBuffer* GetVertexBuffer(int32_t set, int32_t stream) const override;
  int32_t GetVertexStride(int32_t set, int32_t stream) const override;
  KSGR::KSIndexBuffer* GetIndexBuffer(int32_t) const override { return indexBuffer_; }

private:
  KSGR::KSVertexBuffer* streams_[kHGMaxVertexStreams];
  int32_t strides_[kHGMaxVertexStreams];
  KSGR::KSIndexBuffer* indexBuffer_;
};

class HGVertexDeclarationEntity : public HGEntity {
public:
  HGVertexDeclarationEntity(HGSystem* system, uint32_t handle, KSGR::KSVertexDeclaration* declaration)
      : HGEntity(system, handle), declaration_(declaration) {}
  ~HGVertexDeclarationEntity() override;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  KSGR::KSVertexDeclaration* GetDeclaration() const { return declaration_; }

private:
  KSGR::KSVertexDeclaration* declaration_;
};

class HGVertexDeclarationEntitySeed : public HGEntitySeed {
public:
  explicit HGVertexDeclarationEntitySeed(KSGR::KSVertexDeclaration* object) : declaration(object) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override;
  void ReleaseDeviceReferences() const override;

  KSGR::KSVertexDeclaration* declaration;
};

// The base of the game's own vertex-bank seeds; it creates a plain entity.
class HGVertexBaseEntitySeed : public HGEntitySeed {
public:
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
};

class HGVertexEntitySeed : public HGVertexBaseEntitySeed {
public:
  HGVertexEntitySeed(KSGR::KSVertexBuffer* vertices, int32_t vertexStride, KSGR::KSIndexBuffer* indices)
      : vertexBuffer(vertices), stride(vertexStride), indexBuffer(indices) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override;
  void ReleaseDeviceReferences() const override;

  KSGR::KSVertexBuffer* vertexBuffer;
  int32_t stride;
  KSGR::KSIndexBuffer* indexBuffer;
};

class HGMultiStreamVertexEntitySeed : public HGVertexBaseEntitySeed {
public:
  // Copies count streams and strides and zeroes the rest; a count outside 0
  // to 4 stops the program.
  HGMultiStreamVertexEntitySeed(KSGR::KSVertexBuffer* const* sources, const int32_t* sourceStrides, int32_t count,
                                KSGR::KSIndexBuffer* indices);
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override;
  void ReleaseDeviceReferences() const override;

  KSGR::KSVertexBuffer* streams[kHGMaxVertexStreams];
  int32_t strides[kHGMaxVertexStreams];
  KSGR::KSIndexBuffer* indexBuffer;
};

// Main thread: each takes its references first.
uint32_t WrapVertexDeclaration(HGSystem* system, KSGR::KSVertexDeclaration* declaration);
inline uint32_t CreateVertexDeclarationEntity(HGSystem* system, KSGR::KSVertexDeclaration* declaration) {
  return WrapVertexDeclaration(system, declaration);
}
uint32_t CreateVertexEntity(HGSystem* system, KSGR::KSVertexBuffer* vertexBuffer, int32_t stride,
                            KSGR::KSIndexBuffer* indexBuffer);
// A count outside 0 to 4 stops the program before any reference is taken.
uint32_t CreateMultiStreamVertexEntity(HGSystem* system, KSGR::KSVertexBuffer* const* streams, const int32_t* strides,
                                       int32_t count, KSGR::KSIndexBuffer* indexBuffer);

} // namespace KSHG
