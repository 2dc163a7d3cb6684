#pragma once
// Texture entities: the render side's handle-addressed holder of one device
// texture. Its seed says how the render thread obtains the texture: made new
// from a size, format and mip count (with or without an options record),
// adopted from an existing texture object, or declared as sharing another
// entity's storage (which gets no storage of its own on this platform).
#include <cstdint>

#include "engine/graphics/device/KSSurface.h"
#include "engine/graphics/device/texture/KSTextureCube.h"
#include "engine/graphics/entity/HGEntity.h"
#include "engine/graphics/entity/HGEntitySeed.h"

namespace KSHG {

// Four signed values: left, top, right, bottom.
struct HGTargetRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// The caller's options record as a texture seed copies it: the 16-byte
// options and the word that follows them.
struct HGTextureOptionsCopy {
  KSGR::KSTextureOptions options;
  uint32_t extra;
};

class HGTextureEntitySeed_2D;
class HGTextureEntitySeed_2DParam;
class HGTextureEntitySeed_Cube;
class HGTextureEntitySeed_CubeParam;
class HGTextureEntitySeed_KSTexture;
class HGTextureEntitySeed_KSTexture2D;
class HGTextureEntitySeed_KSTextureCube;

// Contract: render side only. The entity owns one reference on its texture,
// which may be none (the allocation failed, or nothing was wrapped); it then
// reports a 1 by 1 rectangle and ignores Resize. The accessors for a kind
// answer null when the texture is of another kind.
class HGTextureEntity : public HGEntity {
public:
  HGTextureEntity(HGSystem* system, uint32_t handle, const HGTextureEntitySeed_2D& seed);
  HGTextureEntity(HGSystem* system, uint32_t handle, const HGTextureEntitySeed_2DParam& seed);
  HGTextureEntity(HGSystem* system, uint32_t handle, const HGTextureEntitySeed_Cube& seed);
  HGTextureEntity(HGSystem* system, uint32_t handle, const HGTextureEntitySeed_CubeParam& seed);
  HGTextureEntity(HGSystem* system, uint32_t handle, const HGTextureEntitySeed_KSTexture& seed);
  HGTextureEntity(HGSystem* system, uint32_t handle, const HGTextureEntitySeed_KSTexture2D& seed);
  HGTextureEntity(HGSystem* system, uint32_t handle, const HGTextureEntitySeed_KSTextureCube& seed);
  // The share kinds: an object without storage.
  HGTextureEntity(HGSystem* system, uint32_t handle, KSGR::KSTextureBase* texture);
  ~HGTextureEntity() override;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;

  virtual const KSGR::KSTextureBase* GetTexture() const { return texture_; }
  virtual KSGR::KSTextureBase* GetTexture() { return texture_; }
  virtual const KSGR::KSTexture2D* GetTexture2D() const { return As2D(texture_); }
  virtual KSGR::KSTexture2D* GetTexture2D() { return As2D(texture_); }
  virtual const KSGR::KSTextureCube* GetTextureCube() const { return AsCube(texture_); }
  virtual KSGR::KSTextureCube* GetTextureCube() { return AsCube(texture_); }
  virtual void GetViewportRect(HGTargetRect* rect) const;
  virtual void GetScissorRect(HGTargetRect* rect) const { GetViewportRect(rect); }
  // Exchanges the texture for a new 2D one of the given size with the old
  // array size, format, mips and bind kind.
  virtual void Resize(int32_t width, int32_t height);

  // The texture as a 2D or cube texture, or null for none or another kind.
  static KSGR::KSTexture2D* As2D(KSGR::KSTextureBase* texture);
  static const KSGR::KSTexture2D* As2D(const KSGR::KSTextureBase* texture) {
    return As2D(const_cast<KSGR::KSTextureBase*>(texture));
  }
  static KSGR::KSTextureCube* AsCube(KSGR::KSTextureBase* texture);
  static const KSGR::KSTextureCube* AsCube(const KSGR::KSTextureBase* texture) {
    return AsCube(const_cast<KSGR::KSTextureBase*>(texture));
  }

private:
  void Create2D(int32_t width, int32_t height, int32_t format, int32_t mips, int32_t arraySize,
                const KSGR::KSTextureOptions* options);
  void CreateCube(int32_t edge, int32_t format, int32_t cubes, int32_t mips, const KSGR::KSTextureOptions* options);

  KSGR::KSTextureBase* texture_ = nullptr;
};

class HGTextureEntitySeed_2D : public HGEntitySeed {
public:
  HGTextureEntitySeed_2D(int32_t w, int32_t h, int32_t f, int32_t m, int32_t a)
      : width(w), height(h), format(f), mips(m), arraySize(a) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override;

  int32_t width;
  int32_t height;
  int32_t format;
  int32_t mips;
  int32_t arraySize;
};

class HGTextureEntitySeed_2DParam : public HGTextureEntitySeed_2D {
public:
  HGTextureEntitySeed_2DParam(int32_t w, int32_t h, int32_t f, int32_t m, int32_t a, const HGTextureOptionsCopy& o)
      : HGTextureEntitySeed_2D(w, h, f, m, a), options(o) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override;

  HGTextureOptionsCopy options;
};

class HGTextureEntitySeed_2D_Share : public HGTextureEntitySeed_2D {
public:
  HGTextureEntitySeed_2D_Share(uint32_t s, int32_t w, int32_t h, int32_t f, int32_t m)
      : HGTextureEntitySeed_2D(w, h, f, m, 1), shared(s) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override;

  uint32_t shared;
};

class HGTextureEntitySeed_2D_ShareForward : public HGTextureEntitySeed_2D_Share {
public:
  using HGTextureEntitySeed_2D_Share::HGTextureEntitySeed_2D_Share;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
};

class HGTextureEntitySeed_Cube : public HGEntitySeed {
public:
  HGTextureEntitySeed_Cube(int32_t e, int32_t f, int32_t c, int32_t m) : edge(e), format(f), cubes(c), mips(m) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override;

  int32_t edge;
  int32_t format;
  int32_t cubes;
  int32_t mips;
};

class HGTextureEntitySeed_CubeParam : public HGTextureEntitySeed_Cube {
public:
  HGTextureEntitySeed_CubeParam(int32_t e, int32_t f, int32_t c, int32_t m, const HGTextureOptionsCopy& o)
      : HGTextureEntitySeed_Cube(e, f, c, m), options(o) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override;

  HGTextureOptionsCopy options;
};

class HGTextureEntitySeed_Cube_Share : public HGTextureEntitySeed_Cube {
public:
  HGTextureEntitySeed_Cube_Share(uint32_t s, int32_t e, int32_t f, int32_t c, int32_t m)
      : HGTextureEntitySeed_Cube(e, f, c, m), shared(s) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override;

  uint32_t shared;
};

class HGTextureEntitySeed_Cube_ShareForward : public HGTextureEntitySeed_Cube_Share {
public:
  using HGTextureEntitySeed_Cube_Share::HGTextureEntitySeed_Cube_Share;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
};

// Adopts a texture object of any kind; the seed's reference passes on.
class HGTextureEntitySeed_KSTexture : public HGEntitySeed {
public:
  explicit HGTextureEntitySeed_KSTexture(KSGR::KSTextureBase* t) : texture(t) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override;
  void ReleaseDeviceReferences() const override;

  KSGR::KSTextureBase* texture;
};

class HGTextureEntitySeed_KSTexture2D : public HGEntitySeed {
public:
  explicit HGTextureEntitySeed_KSTexture2D(KSGR::KSTexture2D* t) : texture(t) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override;
  void ReleaseDeviceReferences() const override;

  KSGR::KSTexture2D* texture;
};

class HGTextureEntitySeed_KSTextureCube : public HGEntitySeed {
public:
  explicit HGTextureEntitySeed_KSTextureCube(KSGR::KSTextureCube* t) : texture(t) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override;
  void ReleaseDeviceReferences() const override;

  KSGR::KSTextureCube* texture;
};

// Main thread. An options record, when given, is copied whole (its 16 bytes
// and the following word) into a Param seed.
uint32_t CreateTexture2DEntity(HGSystem* system, int32_t width, int32_t height, int32_t format, int32_t mips,
                               const HGTextureOptionsCopy* options);
uint32_t CreateTexture2DArrayEntity(HGSystem* system, int32_t width, int32_t height, int32_t arraySize, int32_t format,
                                    const HGTextureOptionsCopy* options);
uint32_t CreateTextureCubeEntity(HGSystem* system, int32_t edge, int32_t format, int32_t cubes, int32_t mips,
                                 const HGTextureOptionsCopy* options);
uint32_t WrapTexture(HGSystem* system, KSGR::KSTextureBase* texture);
uint32_t WrapTexture2D(HGSystem* system, KSGR::KSTexture2D* texture);
uint32_t WrapTextureCube(HGSystem* system, KSGR::KSTextureCube* texture);
uint32_t CreateShareTexture2DEntity(HGSystem* system, uint32_t shared, int32_t width, int32_t height, int32_t format,
                                    int32_t mips);
uint32_t CreateShareForwardTexture2DEntity(HGSystem* system, uint32_t shared, int32_t width, int32_t height,
                                           int32_t format, int32_t mips);
uint32_t CreateShareTextureCubeEntity(HGSystem* system, uint32_t shared, int32_t edge, int32_t format, int32_t cubes,
                                      int32_t mips);
uint32_t CreateShareForwardTextureCubeEntity(HGSystem* system, uint32_t shared, int32_t edge, int32_t format,
                                             int32_t cubes, int32_t mips);

} // namespace KSHG
