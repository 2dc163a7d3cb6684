#pragma once
// The three shader-program managers: vertex (VpoMan), fragment (FpoMan) and
// compute (CpoMan) programs, one capsule per program name, each holding the
// handle of the render-side shader entity made from the program's bytecode.
// The shader bundles hand every entry to the manager of its extension and
// the shader manager keeps the capsules in its program slots. The three
// differ only in the device object and entity kind, so one template serves
// them. Builds on the name tables (ResCap.h) and the graphics entity
// framework.
//
// Building a capsule makes the device shader here, on the main thread, from
// a copy of the bytecode, and records the entity that wraps it: nothing
// reads the caller's bytes after GetOrCreate returns, so a bundle may go in
// the same frame as its programs were registered. Bytecode the device
// refuses (random, truncated, empty) leaves the capsule with handle 0, a
// null shader that shader sets treat as an empty slot.
//
// Ownership: a capsule lives while it has references (one per bundle that
// holds the program, one per shader-manager slot); the manager frees only
// its bucket array. Main thread only. Misuse (a null capsule or name, a
// call without the manager) stops through the engine's panic.
#include <cstdint>

#include "game/res/ResCap.h"

namespace KSHG {
class HGSystem;
} // namespace KSHG

namespace NS_PYRN {

// The graphics system that program capsules make their entities in and
// record their releases into. The graphics manager sets it when it has made
// the system and clears it before the system goes; until then every program
// is a null shader (handle 0) and nothing is recorded.
void SetResGraphicsSystem(KSHG::HGSystem* system);
KSHG::HGSystem* GetResGraphicsSystem();

// A program capsule: the entity handle, 0 for none. The destructor records
// the entity's release when there is one.
class ShaderProgramResCap : public ResCap {
public:
  ~ShaderProgramResCap() override;
  uint32_t GetHandle() const { return handle_; }

protected:
  uint32_t handle_ = 0;
};

class VpoResCap final : public ShaderProgramResCap {
public:
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  void Build(const void* bytes, uint64_t size);
  uint32_t GetVertexShaderHandle() const { return handle_; }
};

class FpoResCap final : public ShaderProgramResCap {
public:
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  void Build(const void* bytes, uint64_t size);
  uint32_t GetFragmentShaderHandle() const { return handle_; }
};

class CpoResCap final : public ShaderProgramResCap {
public:
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  void Build(const void* bytes, uint64_t size);
  uint32_t GetComputeShaderHandle() const { return handle_; }
};

// One manager per capsule class, held in its own global. The static
// functions act on that global; every one but Create, Destroy, Exists and
// GetInstance stops the program when it is null.
template <class Cap> class ShaderProgramMan {
public:
  using Capsule = Cap;
  static constexpr uint32_t kBucketCount = 509;

  // Made through Create only; the table has no buckets when the heap had
  // no room for them.
  ShaderProgramMan();

  // Frees the bucket array; capsules still registered stay alive.
  virtual ~ShaderProgramMan() { table_.FreeBuckets(); }
  ShaderProgramMan(const ShaderProgramMan&) = delete;
  ShaderProgramMan& operator=(const ShaderProgramMan&) = delete;

  // The manager on the MAIN heap; the global stays null when the heap has
  // no room for it or its buckets.
  static void Create();
  static void Destroy();
  static bool Exists() { return instance_ != nullptr; }
  static ShaderProgramMan* GetInstance() { return instance_; }

  // Case-insensitive (A to Z); adds no reference.
  static Cap* Find(const char16_t* name);
  // The capsule of the name with one more reference; a new name gets a
  // capsule built from the bytes, a known one keeps its first program.
  static Cap* GetOrCreate(const char16_t* name, const void* bytes, uint64_t size);
  // One reference less; the last one destroys and frees the capsule.
  static void Release(Cap* capsule);
  // One reference more on a registered capsule.
  static void AddRef(Cap* capsule);

  const ResCapHashTable& GetTable() const { return table_; }

private:
  static ShaderProgramMan& Checked(const char* operation);

  static inline ShaderProgramMan* instance_ = nullptr;
  ResCapHashTable table_;
};

// The managers by their own names; the template holds everything.
class VpoMan final : public ShaderProgramMan<VpoResCap> {};
class FpoMan final : public ShaderProgramMan<FpoResCap> {};
class CpoMan final : public ShaderProgramMan<CpoResCap> {};

extern template class ShaderProgramMan<VpoResCap>;
extern template class ShaderProgramMan<FpoResCap>;
extern template class ShaderProgramMan<CpoResCap>;

} // namespace NS_PYRN
