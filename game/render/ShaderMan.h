#pragma once
// The shader manager: the main thread's single owner of everything a draw
// needs to pick its shaders. It keeps the program capsules by slot (713
// vertex, 1019 fragment, 16 compute), the 81 vertex declarations with their
// layout summaries, the 27 shader-constant and 9 shader-context entities,
// the 3643 shader sets with their used marks, and a 127-bucket table from
// the shader names materials use to set indices. Its render-side twin,
// ShaderManEntity, holds the same entities by slot; every change reaches it
// as one recorded command. Builds on the program managers and name tables
// (game/res) and the shader entities.
//
// Untrusted input: program records and declaration elements come from data
// tables; any field that would index a fixed table outside its range is
// refused with a trace line naming the set or declaration, never used. A
// record naming an empty vertex-program slot (or one whose program the
// device refused) leaves its permutation empty, traced once per set.
//
// Ownership: a filled program slot holds one capsule reference; a set,
// constant, context or declaration slot holds the creation reference of its
// entity, which the destructor records the release of. Main thread only.
#include <cstdint>

#include "engine/graphics/device/KSVertexDeclaration.h"
#include "game/render/ShaderManEntity.h"
#include "game/res/ResCap.h"
#include "game/res/ShaderProgramMan.h"

namespace KSHG {
class HGCommandBuffer;
class HGSystem;
} // namespace KSHG

namespace NS_PYRN {

class PyrnShaderSet_WithMultiStreamEdgeEntitySeed;

constexpr int32_t kVertexProgramSlotCount = 713;
constexpr int32_t kFragmentProgramSlotCount = 1019;
constexpr int32_t kVertexDeclarationCount = 81;
constexpr int32_t kShaderPermutationCount = 32;
constexpr int32_t kShaderNameBucketCount = 127;
// The draw-environment slot the manager's entity is registered in.
constexpr int32_t kShaderManDrawEnvSlot = 1;
// Instanced declarations sit this far above their base index.
constexpr int32_t kInstancedDeclarationOffset = 32;
// The per-frame update of a shader context; no payload.
constexpr uint32_t kPyrnCommandShaderContextUpdate = 0x8031;

// One permutation of a shader set, as the loading tables describe it.
struct ShaderProgramRecord {
  int32_t permutation;
  int32_t declaration;
  int32_t edgeDeclaration;
  int32_t vertexProgram;
  int32_t fragmentProgram;
  int32_t unused;            // the loading step keeps its own data here
  int32_t edgeVertexProgram; // 0: the same slot as vertexProgram
};
static_assert(sizeof(ShaderProgramRecord) == 28);

// Where position, normal and colour sit and the byte stride of each stream.
struct ShaderVertexLayout {
  uint8_t positionStream;
  uint8_t positionOffset;
  uint8_t normalStream;
  uint8_t normalOffset;
  uint8_t colorStream;
  uint8_t colorOffset;
  uint8_t strides[4];
};
static_assert(sizeof(ShaderVertexLayout) == 10);

// The layout summary of element records: offsets by accumulation per
// stream, the last POSITION, NORMAL and COLOR, strides cut to 8 bits. False
// (summary zeroed) when an element names a stream outside 0 to 3.
bool SummarizeVertexLayout(const KSGR::KSVertexElement* elements, int32_t count, ShaderVertexLayout* layout);

// A shader name and the set index it stands for; several names may share
// an index.
class ShaderResCap final : public ResCap {
public:
  explicit ShaderResCap(int32_t setIndex) : setIndex_(setIndex) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  int32_t GetShaderSetIndex() const { return setIndex_; }

private:
  int32_t setIndex_;
};

class ShaderMan {
public:
  // The instance on the MAIN heap over the resource graphics system (none:
  // nothing is recorded and every handle stays 0), then its entity is
  // registered in draw-environment slot 1. The global stays null when the
  // heap has no room.
  static void Create();
  // Unregisters slot 1, then destroys the instance. Nothing without one.
  static void Destroy();
  static bool Exists() { return instance_ != nullptr; }
  static ShaderMan* GetInstance() { return instance_; }
  // Once per frame, from the graphics manager's update: the per-frame
  // command of every marked constant slot, then of every marked context
  // slot. Nothing without an instance. Allocates nothing.
  static void UpdateFrame();

  // Records the entity's creation; TryInit of the name table may fail (see
  // IsReady).
  explicit ShaderMan(KSHG::HGSystem* system);
  // Records, in order: every set's release, every context's, every
  // declaration's, every constant's; gives back the fragment, vertex and
  // compute capsules; releases the entity; frees the name capsules.
  virtual ~ShaderMan();
  ShaderMan(const ShaderMan&) = delete;
  ShaderMan& operator=(const ShaderMan&) = delete;

  bool IsReady() const { return names_.HasBuckets(); }
  uint32_t GetEntityHandle() const { return entity_; }
  KSHG::HGSystem* GetSystem() const { return system_; }

  // Programs. A set stores the capsule (null stores null) with a reference
  // of its own; a release gives the slot's capsule back to its manager.
  void SetVertexProgram(int32_t slot, VpoResCap* capsule);
  void SetFragmentProgram(int32_t slot, FpoResCap* capsule);
  void SetComputeProgram(int32_t slot, CpoResCap* capsule);
  void ReleaseVertexProgram(int32_t slot);
  void ReleaseFragmentProgram(int32_t slot);
  void ReleaseComputeProgram(int32_t slot);
  VpoResCap* GetVertexProgram(int32_t slot) const;
  FpoResCap* GetFragmentProgram(int32_t slot) const;
  CpoResCap* GetComputeProgram(int32_t slot) const;
  // Records 0x802F for a filled compute slot; an empty one records nothing.
  void PublishComputeProgram(int32_t slot);

  // Constants and contexts: store, record 0x802B / 0x802D, set the per-frame
  // mark to 0 (plain) or 1 (Frame).
  void SetShaderConstant(int32_t slot, uint32_t handle);
  void SetFrameShaderConstant(int32_t slot, uint32_t handle);
  void SetShaderContext(int32_t slot, uint32_t handle);
  void SetFrameShaderContext(int32_t slot, uint32_t handle);
  uint32_t GetShaderConstantHandle(int32_t slot) const;
  uint32_t GetShaderContextHandle(int32_t slot) const;

  // Declarations: a device declaration with a copy of the elements and its
  // entity at the index, and the index's layout summary. Refused (traced,
  // nothing changed) for an index outside 0 to 80, more than 32 elements or
  // a stream outside 0 to 3; a declaration the device refuses gives handle 0.
  void CreateVertexDeclaration(int32_t index, const KSGR::KSVertexElement* elements, int32_t count);
  // The elements and the eight per-instance elements on stream 1, at index
  // + 32.
  void CreateInstancedVertexDeclaration(int32_t index, const KSGR::KSVertexElement* elements, int32_t count);
  // The highest index holding the handle; 0 for none or for handle 0.
  int32_t FindVertexDeclarationIndex(uint32_t handle) const;
  uint32_t GetVertexDeclarationHandle(int32_t index) const;
  // A zero summary outside 0 to 80.
  ShaderVertexLayout GetVertexLayout(int32_t index) const;

  // Sets: the edge set built from the records, its handle stored at the
  // index and 0x8029 recorded. Exact leaves unmentioned permutations empty;
  // the plain form fills 30, 31 and 25 from 0, 4 and 24. A set index or
  // context slot out of range refuses the set (handle 0).
  uint32_t CreateShaderSet(int32_t setIndex, int32_t contextSlot, const ShaderProgramRecord* records, int32_t count);
  uint32_t CreateShaderSetExact(int32_t setIndex, int32_t contextSlot, const ShaderProgramRecord* records,
                                int32_t count);
  uint32_t GetShaderSetHandle(int32_t setIndex) const;
  uint32_t UseShaderSet(int32_t setIndex);
  void MarkShaderSetUsed(int32_t setIndex);
  bool IsShaderSetUsed(int32_t setIndex) const;
  // False for a used set (or an index out of range); otherwise records
  // 0x802A when the slot holds a set, clears handle and mark, true.
  bool ReleaseShaderSetIfNotUsed(int32_t setIndex);
  bool ReleaseShaderSetUnlessUsed(int32_t setIndex) { return ReleaseShaderSetIfNotUsed(setIndex); }

  // Names (letter case of A to Z ignored). A second registration of a name
  // keeps the first index and adds a reference.
  void RegisterShaderName(const char16_t* name, int32_t setIndex);
  // 0 for an unknown name, which is counted and traced the first time.
  int32_t FindShaderSetIndex(const char16_t* name);
  uint32_t FindShaderSetHandle(const char16_t* name);
  uint32_t UseShaderSetByName(const char16_t* name);

  // What the refusals above have counted.
  struct Refusals {
    int32_t records = 0;           // record fields out of range
    int32_t emptyPermutations = 0; // records naming an empty vertex program
    int32_t sets = 0;              // set index or context slot out of range
    int32_t declarations = 0;
    int32_t unknownNames = 0; // lookups of unregistered names
  };
  const Refusals& GetRefusals() const { return refusals_; }

private:
  uint32_t BuildShaderSet(int32_t setIndex, int32_t contextSlot, const ShaderProgramRecord* records, int32_t count,
                          bool fallbacks);
  enum class RecordOutcome : uint8_t { Written, EmptyProgram, Refused };
  // Writes one record into the seed; an empty vertex program empties its
  // permutation, a refused record writes nothing.
  RecordOutcome ResolveRecord(const ShaderProgramRecord& record,
                              PyrnShaderSet_WithMultiStreamEdgeEntitySeed& seed) const;
  // Counts and traces a record with a field out of range.
  void RefuseRecord(int32_t setIndex, const ShaderProgramRecord& record);
  // Every record, the empty count traced once, then the fallbacks.
  void FillShaderSet(int32_t setIndex, const ShaderProgramRecord* records, int32_t count, bool fallbacks,
                     PyrnShaderSet_WithMultiStreamEdgeEntitySeed& seed);
  KSHG::HGCommandBuffer* Commands() const;
  void RecordSlotCommand(uint32_t kind, uint32_t handle, int32_t slot);
  void RecordIndexCommand(uint32_t kind, int32_t index);
  void TraceUnknownName(const char16_t* name);
  void FreeNames();

  static inline ShaderMan* instance_ = nullptr;

  KSHG::HGSystem* system_;
  uint32_t entity_ = 0;
  VpoResCap* vertexPrograms_[kVertexProgramSlotCount] = {};
  FpoResCap* fragmentPrograms_[kFragmentProgramSlotCount] = {};
  // The shader handles of the capsules above, which is all a set reads of
  // them: a load builds thousands of sets, and the capsules lie scattered
  // over the heap. A capsule's handle is fixed once GetOrCreate returns it,
  // and a slot's reference keeps it alive, so the copies never go stale.
  uint32_t vertexShaders_[kVertexProgramSlotCount] = {};
  uint32_t fragmentShaders_[kFragmentProgramSlotCount] = {};
  CpoResCap* computePrograms_[kComputeProgramSlotCount] = {};
  uint32_t constants_[kShaderConstantSlotCount] = {};
  uint32_t contexts_[kShaderContextSlotCount] = {};
  uint32_t declarations_[kVertexDeclarationCount] = {};
  uint32_t sets_[kShaderSetCount] = {};
  uint8_t setUsed_[kShaderSetCount] = {};
  ResCapHashTable names_;
  uint8_t constantFrame_[kShaderConstantSlotCount] = {};
  uint8_t contextFrame_[kShaderContextSlotCount] = {};
  ShaderVertexLayout layouts_[kVertexDeclarationCount] = {};
  Refusals refusals_;
  // Hashes of the unknown names traced so far; past the end none is traced.
  uint32_t tracedUnknown_[32] = {};
  int32_t tracedUnknownCount_ = 0;
};

} // namespace NS_PYRN
