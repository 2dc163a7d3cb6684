#pragma once
// Draw-plan entities: plans that live on the render thread as graphics
// entities, built and changed by recorded commands. The container is what
// the lexer walks; the draw-plan entity holds an editable list of nodes
// built by append records; the precompiled entity holds a plan parsed once
// in advance, which PrecompiledDrawPlan commands splice without parsing.
//
// Contract: render thread only (replay and plan execution never overlap);
// the workers read nodes under deferred blocks while a plan executes. A
// container's version rises whenever its node list changes, so a
// compilation knows when it went stale. Append records are untrusted bytes:
// a record too short for its op, an unknown op or more than 16 tiles
// appends nothing.
#include <cstdint>

#include "engine/graphics/entity/HGEntity.h"
#include "engine/graphics/entity/HGEntitySeed.h"
#include "engine/graphics/plan/HGDrawPlan.h"
#include "engine/graphics/plan/HGDrawPlanParser.h"
#include "engine/graphics/system/HGCommandKind.h"
#include "engine/runtime/container/KSVector.h"

namespace KSHG {

class HGCommandBuffer;

class HGDrawPlanContainerEntity : public HGEntity {
public:
  using HGEntity::HGEntity;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  bool ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) override;
  // The node at the index, or null past the end.
  virtual const HGDrawPlan* GetNode(uint32_t index) const = 0;
  const HGDrawPlan* GetDrawPlan(uint32_t index) const { return GetNode(index); }
  // The nodes as one array of count entries, the same GetNode gives one at a
  // time, for a container that keeps them so; null (count 0) otherwise. Valid
  // until the container's nodes change.
  virtual const HGDrawPlan* const* GetNodeArray(uint32_t& count) const {
    count = 0;
    return nullptr;
  }
  // For the Add at the index of the node array: count = the Adds from it to
  // the end of its run (0 when the container does not know), and the run's
  // summary when the index starts a run whose Adds all fold; null otherwise.
  virtual const HGDrawPlanAddSummary* GetAddRun(uint32_t, uint32_t& count) const {
    count = 0;
    return nullptr;
  }

  uint8_t m_disabled = 0;
  uint32_t GetVersion() const { return version_; }

protected:
  void RaiseVersion() { ++version_; }

private:
  uint32_t version_ = 0;
};

class HGDrawPlanEntity : public HGDrawPlanContainerEntity {
public:
  // The node list's allocator is the entity heap; one that may not hold
  // containers stops the program.
  HGDrawPlanEntity(HGSystem* system, uint32_t handle);
  ~HGDrawPlanEntity() override;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  bool ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) override;
  const HGDrawPlan* GetNode(uint32_t index) const override;
  const HGDrawPlan* const* GetNodeArray(uint32_t& count) const override {
    count = static_cast<uint32_t>(m_nodes.size());
    return m_nodes.data();
  }
  const HGDrawPlanAddSummary* GetAddRun(uint32_t index, uint32_t& count) const override;
  virtual void ClearNodes();
  // Executes this plan now with a work area of the given size (at most the
  // command-buffer size); nothing happens when it cannot be allocated.
  virtual void ExecuteImmediate(uint64_t size);
  void ClearDrawPlan() { ClearNodes(); }
  void ExecuteDrawPlan(uint64_t size) { ExecuteImmediate(size); }

  // Reads one append record from the reader's payload and appends its
  // nodes; false when the record appended nothing.
  bool Append(HGCommandBuffer& reader);
  uint32_t GetNodeCount() const { return static_cast<uint32_t>(m_nodes.size()); }

private:
  // Node memory comes from chunks the entity keeps: clearing destroys the
  // nodes and keeps the chunks (and the list's capacity), so a plan rebuilt
  // on every frame, as the root plan is, allocates nothing once its nodes
  // fit. Destroyed nodes' bytes are poisoned for the address sanitizer.
  struct alignas(16) NodeChunk {
    NodeChunk* next;
    size_t capacity; // bytes after the header
    size_t used;
  };
  static constexpr size_t kNodeChunkBytes = 1024;
  void* TakeNodeMemory(size_t size, size_t alignment);
  void FreeNodeChunks();
  template <class Node, class... Args> void AppendNode(Args&&... args);
  template <uint32_t Id, class Node, class... Args> void AppendLeaf(Args&&... args);
  bool AppendFlush(HGCommandBuffer& reader);
  bool AppendTiling(HGCommandBuffer& reader);
  bool AppendStretch(HGCommandBuffer& reader);

  // Runs of Adds (the lexer's: Adds that stand together, inclusions and
  // null entries apart), kept as nodes are appended so that a parse neither
  // looks for a run's end nor applies its Adds one at a time. Nodes change
  // only by appending and clearing.
  struct AddRun {
    uint32_t start;
    uint32_t end;
    bool folded; // every Add of the run went into the summary
    HGDrawPlanAddSummary summary;
  };
  void NoteAddRun(const HGDrawPlan* node);

  KSUT::KSVector<HGDrawPlan*> m_nodes;
  // For each node, the index of its run plus one; 0 for a node that is no
  // plain Add.
  KSUT::KSVector<uint32_t> runOf_;
  KSUT::KSVector<AddRun> runs_;
  NodeChunk* chunks_ = nullptr;
  NodeChunk* filling_ = nullptr; // the chunk new nodes go to; those before it are full
};

class HGPrecompiledDrawPlanEntity : public HGEntity {
public:
  using HGEntity::HGEntity;
  ~HGPrecompiledDrawPlanEntity() override;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  bool ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) override;

  // Releases the current compilation, then compiles the plan of the handle;
  // 0, a handle naming no container or no memory leave it uncompiled.
  void Compile(uint32_t planHandle);
  void ReleaseCompilation();
  bool IsCompiled() const { return root_ != nullptr; }
  // True when a container the compilation walked changed since.
  bool IsStale() const;
  // The compiled root after recompiling a stale compilation; null when
  // uncompiled.
  HGPrecompiledDrawPlanParser* GetCompiledRoot();
  uint32_t GetSourceDrawPlanEntity() const { return m_hSourceDrawPlanEntity; }
  uint32_t GetCompiledHeight() const { return height_; }
  uint64_t GetWorkAreaSize() const { return workArea_ ? workArea_->size : 0; }

private:
  // A container the walk entered, or a compiled plan it spliced, with the
  // version (generation) it had.
  struct Entered {
    HGEntity* entity;
    uint32_t version;
    bool precompiled;
  };
  bool IsStale(uint32_t depth) const;

  uint32_t m_hSourceDrawPlanEntity = 0;
  HGDrawPlanLex* lexer_ = nullptr;
  HGDrawPlanWorkArea* workArea_ = nullptr;
  HGPrecompiledDrawPlanParser* root_ = nullptr;
  KSUT::KSVector<Entered>* entered_ = nullptr;
  uint32_t height_ = 0;
  // Raised by every release, so that plans sharing this tree see it go.
  uint32_t generation_ = 0;
  bool compiling_ = false;
};

// Bytes the parser objects of the plan's Begin tokens take (each at its
// 16-byte boundary), walked once with a lexer of its own; the root is not
// counted.
uint64_t EstimateParserBytes(HGSystem* system, uint32_t planHandle);
// The whole work area of a compilation: the root, the estimate, and the
// alignment of the block's start.
uint64_t HGMeasureDrawPlan(HGSystem* system, uint32_t planHandle);

class HGDrawPlanContainerEntitySeed : public HGEntitySeed {
public:
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
};
class HGDrawPlanEntitySeed : public HGDrawPlanContainerEntitySeed {
public:
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override;
};
class HGPrecompiledDrawPlanEntitySeed : public HGEntitySeed {
public:
  explicit HGPrecompiledDrawPlanEntitySeed(uint32_t source = 0) : source_(source) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override;

private:
  uint32_t source_;
};

// Main thread: creation and the commands of the plan entities.
uint32_t CreateDrawPlanEntity(HGSystem* system);
uint32_t CreatePrecompiledDrawPlanEntity(HGSystem* system, uint32_t source = 0);
void RecordExecuteImmediate(HGCommandBuffer& buffer, uint32_t plan, uint64_t workSize);
void RecordClearNodes(HGCommandBuffer& buffer, uint32_t plan);
void RecordSetDisabled(HGCommandBuffer& buffer, uint32_t container, uint8_t disabled);

// One recorded command for an entity: the fields through the writers, the
// end of the command at destruction. Parameter commands of the command
// entities use it directly.
class HGDrawPlanRecordWriter {
public:
  HGDrawPlanRecordWriter(HGCommandBuffer& buffer, uint32_t kind, uint32_t handle);
  ~HGDrawPlanRecordWriter();
  HGDrawPlanRecordWriter(const HGDrawPlanRecordWriter&) = delete;
  HGDrawPlanRecordWriter& operator=(const HGDrawPlanRecordWriter&) = delete;
  HGDrawPlanRecordWriter& U32(uint32_t value);
  HGDrawPlanRecordWriter& Float(float value);
  HGDrawPlanRecordWriter& Byte(uint8_t value);
  HGDrawPlanRecordWriter& Rect(const HGTargetRect& rect);
  // The absent byte, then the value when given.
  HGDrawPlanRecordWriter& OptionalRect(const HGTargetRect* rect);
  HGDrawPlanRecordWriter& OptionalPoint(const HGTargetPoint* point);
  // The absent byte, the 40-byte block at 8 and, after it, its clear colour.
  HGDrawPlanRecordWriter& OptionalFlushParameters(const HGFlushParameters* param);
  // Raw bytes at an alignment, for the tiled target's records and their data.
  HGDrawPlanRecordWriter& Bytes(const void* data, uint64_t size, uint64_t alignment);

private:
  HGCommandBuffer& buffer_;
};

// One append record (kind 22) for the plan: the op word now, the fields
// through the writers.
class HGDrawPlanAppendRecord : public HGDrawPlanRecordWriter {
public:
  HGDrawPlanAppendRecord(HGCommandBuffer& buffer, uint32_t plan, uint32_t op);
};

// The usual shapes: a block's Begin or End kind word alone, a leaf or an
// Add with one 32-bit value.
void AppendDrawPlanKind(HGCommandBuffer& buffer, uint32_t plan, uint32_t kind);
void AppendDrawPlanValue(HGCommandBuffer& buffer, uint32_t plan, uint32_t op, uint32_t value);
void AppendDrawPlanInclude(HGCommandBuffer& buffer, uint32_t plan, uint32_t included, uint32_t include = 0,
                           uint32_t argument = 0);

} // namespace KSHG
