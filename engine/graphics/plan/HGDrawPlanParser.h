#pragma once
// The draw-plan lexer and parser nodes. The lexer walks a draw-plan
// container and everything it includes and hands out one command node at a
// time, so that nesting through AddDrawPlan and disabled containers vanish
// from the stream. Parser nodes read that stream, build one node per block
// from a work area, resolve each block's inherited state and Add
// parameters, then build the scene selectors and draw.
//
// The text of a plan is untrusted in the sense that any recorder can write
// it: a container that includes itself, a walk deeper than kMaxDepth, a
// handle that names no container, a work area too small or blocks nested too
// deep all end soundly (the walk skips, the tree is truncated), with one
// warning per lexer.
//
// Contract: render thread only, except DrawDeferred, which an HG worker runs
// on a deferred node's subtree while the render thread goes on; nothing in
// the tree changes after FixTree. Parser nodes live in the work area: their
// parents destroy them and nothing frees them one by one.
#include <cstddef>
#include <cstdint>

#include "engine/graphics/dispatch/HGCommandWorker.h"
#include "engine/graphics/plan/HGDrawPlan.h"
#include "engine/runtime/container/KSVector.h"

namespace KSHG {

class HGDrawContext;
class HGDrawEntityCollector;
class HGDrawEntityItemBuffer;
class HGDrawEntitySelector;
class HGDrawEntitySelectorBuffer;
class HGDrawPlanContainerEntity;
class HGPrecompiledDrawPlanEntity;
class HGSystem;

// Start, size, current position and end of a block that parser nodes are
// carved from.
struct HGDrawPlanWorkArea {
  uint8_t* start = nullptr;
  uint64_t size = 0;
  uint8_t* current = nullptr;
  uint8_t* end = nullptr;

  void Make(void* block, uint64_t bytes) {
    start = current = static_cast<uint8_t*>(block);
    size = bytes;
    end = start + bytes;
  }
  void Reset() { *this = HGDrawPlanWorkArea(); }
  uint64_t GetRemaining() const { return static_cast<uint64_t>(end - current); }
  // bytes at the next 16-byte boundary, or null (nothing taken) when they do
  // not fit. Inline: every Add token of a plan takes a few bytes.
  void* Take(uint64_t bytes) {
    if (!current) return nullptr;
    const uintptr_t at = (reinterpret_cast<uintptr_t>(current) + 15) & ~uintptr_t{15};
    const uintptr_t limit = reinterpret_cast<uintptr_t>(end);
    if (at > limit || bytes > limit - at) return nullptr;
    current = reinterpret_cast<uint8_t*>(at + bytes);
    return reinterpret_cast<void*>(at);
  }
};

// What a run of Adds does to its block when each of them sets only values
// of the block's own state: the masks ANDed together, and the last value of
// each kind with a bit saying that one was set. An Add that does more
// (appends to a list, changes targets, reads another entity) does not fold.
struct HGDrawPlanAddSummary {
  enum : uint32_t {
    kViewportRect = 1,
    kViewportZ = 2,
    kScissorBox = 4,
    kDrawContextFactory = 8,
    kCollectorFactory = 16,
    kSwapTexture = 32,
  };
  uint32_t set = 0;
  uint32_t drawStageMask = 0xFFFFFFFFu;
  uint32_t drawGroupMask = 0xFFFFFFFFu;
  uint32_t drawContextFactory = 0;
  uint32_t collectorFactory = 0;
  uint32_t swapTexture = 0;
  HGDrawPlanViewport viewport = {};
  HGTargetRect scissorBox = {};

  // Folds the Add in after those already folded; false, leaving the summary
  // as it was, for an Add that does more than set a value.
  bool Fold(const HGDrawPlan& add);
};

class HGDrawPlanLex {
public:
  static constexpr uint32_t kMaxDepth = 64;
  // An Add that includes another container.
  static constexpr uint32_t kIncludeKind = HGDrawPlanKind(kHGDrawPlanCategoryAdd, kHGDrawPlanDrawPlan);
  // A node that belongs to a run of Adds: an Add other than an inclusion.
  static bool IsRunAdd(const HGDrawPlan* node) {
    return node && node->GetCategory() == kHGDrawPlanCategoryAdd && node->m_kind != kIncludeKind;
  }
  struct Frame {
    uint32_t handle;
    HGDrawPlanContainerEntity* container;
    uint32_t index;
    // The container's node array when it has one and is enabled: tokens are
    // read from it without a call per token. A lexer is advanced only while
    // a plan is parsed, and no command changes a container meanwhile.
    uint32_t count;
    const HGDrawPlan* const* nodes;
  };
  // Constructing reads (and clears) the system's lexer-trace debug value and
  // makes the first token current.
  HGDrawPlanLex(HGSystem* system, uint32_t rootHandle);
  HGDrawPlanLex(const HGDrawPlanLex&) = delete;
  HGDrawPlanLex& operator=(const HGDrawPlanLex&) = delete;
  virtual ~HGDrawPlanLex() = default;

  // Makes the next token current. Inline for the common token, a plain node
  // of an array container; the rest (ends of containers, inclusions, the
  // containers read one node at a time) goes the long way.
  void Advance() {
    if (frameCount_ != 0 && !stopped_) {
      Frame& top = frames_[frameCount_ - 1];
      if (top.index < top.count) {
        const HGDrawPlan* node = top.nodes[top.index];
        if (node && node->m_kind != kIncludeKind) {
          ++top.index;
          current_ = node;
          return;
        }
      }
    }
    AdvanceSlowly();
  }
  const HGDrawPlan* GetCurrent() const { return current_; }
  // With an Add token current: the tokens from it to the last of the Adds
  // that follow it in the same container, as one array of count entries;
  // the last of them becomes current. A token that is not in a container's
  // node array is a run of its own, returned as null with count 1. The
  // summary is the container's for the whole run, when it keeps one; null
  // otherwise.
  const HGDrawPlan* const* TakeAddRun(uint32_t& count, const HGDrawPlanAddSummary*& summary);
  HGSystem* GetSystem() const { return system_; }

  // Every container the walk entered, each once, in the order entered.
  const KSUT::KSVector<HGDrawPlanContainerEntity*>& GetEnteredContainers() const { return entered_; }
  // Every compiled plan the parser spliced, each once.
  void NoteSplicedPlan(HGPrecompiledDrawPlanEntity* plan);
  const KSUT::KSVector<HGPrecompiledDrawPlanEntity*>& GetSplicedPlans() const { return spliced_; }

  // Ends the stream: the parser met a limit. The first reason is traced.
  void Stop(const char* reason);
  // Traces the first reason of a lexer only.
  void Warn(const char* reason);
  bool IsStopped() const { return stopped_; }
  uint32_t GetWarningCount() const { return warnings_; }
  bool IsTracing() const { return trace_; }

private:
  void AdvanceSlowly();
  void Push(uint32_t handle);

  HGSystem* system_;
  const HGDrawPlan* current_;
  // The walk's stack lives in the lexer: a lexer is made for every
  // execution, and its depth is bounded anyway.
  Frame frames_[kMaxDepth];
  uint32_t frameCount_ = 0;
  KSUT::KSVector<HGDrawPlanContainerEntity*> entered_;
  KSUT::KSVector<HGPrecompiledDrawPlanEntity*> spliced_;
  bool trace_ = false;
  uint32_t traceDepth_ = 0;
  bool stopped_ = false;
  uint32_t warnings_ = 0;
};

// What MakeSelector builds: one selector per scene, in first-use order, over
// the execution's two arenas.
struct HGDrawPlanSceneList {
  struct Entry {
    uint32_t scene;
    HGDrawEntitySelector* selector;
  };
  HGDrawPlanSceneList(KSKR::KSAllocator* allocator, HGDrawEntityItemBuffer* items,
                      HGDrawEntitySelectorBuffer* selectors)
      : entries(allocator), itemBuffer(items), selectorBuffer(selectors) {}
  HGDrawEntitySelector* SelectorOf(HGSystem* system, uint32_t scene);

  KSUT::KSVector<Entry> entries;
  HGDrawEntityItemBuffer* itemBuffer;
  HGDrawEntitySelectorBuffer* selectorBuffer;
};

class HGDrawPlanParser;

// A parser's children, linked through the children's own sibling pointers,
// so that building a tree allocates nothing beyond the work area. A splice
// shares the compiled tree's list by copying these three words; the list is
// never appended to after its owner's MakeTree.
class HGDrawPlanParserList {
public:
  class Iterator {
  public:
    explicit Iterator(HGDrawPlanParser* node) : node_(node) {}
    HGDrawPlanParser* operator*() const { return node_; }
    Iterator& operator++();
    bool operator!=(const Iterator& other) const { return node_ != other.node_; }

  private:
    HGDrawPlanParser* node_;
  };
  Iterator begin() const { return Iterator(first_); }
  Iterator end() const { return Iterator(nullptr); }
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // Walks from the first child: for tests and reports.
  HGDrawPlanParser* operator[](size_t index) const;
  void Append(HGDrawPlanParser* child);
  void Clear() { *this = HGDrawPlanParserList(); }

private:
  HGDrawPlanParser* first_ = nullptr;
  HGDrawPlanParser* last_ = nullptr;
  size_t count_ = 0;
};

class HGDrawPlanParser {
public:
  static constexpr uint32_t kExistSurfaceFlag = 1;
  static constexpr uint32_t kExistCameraFlag = 2;
  static constexpr uint32_t kExistSceneFlag = 4;
  static constexpr uint32_t kMaxDepth = 64;

  // A root node.
  HGDrawPlanParser(HGSystem* system, HGDrawPlanLex* lexer, HGDrawPlanWorkArea* workArea);
  // A child node of the given type code.
  HGDrawPlanParser(HGDrawPlanParser* parent, uint32_t typeCode);
  HGDrawPlanParser(const HGDrawPlanParser&) = delete;
  HGDrawPlanParser& operator=(const HGDrawPlanParser&) = delete;
  virtual ~HGDrawPlanParser();

  virtual uint32_t GetDrawContextFactory() const { return m_hDrawContextFactoryEntity; }
  virtual uint32_t GetSwapTexture() const { return m_swapTexture; }
  virtual void MakeTree();
  virtual void OnEndOfStream() {}
  // The Begin and End handlers of the block commands: a Begin makes the
  // child of its id, an End ends this block. False ends MakeTree.
  virtual bool OnBegin(const HGDrawPlan& node);
  virtual bool OnEnd(const HGDrawPlan&) { return false; }
  virtual void FixTree();
  // No block overrides it, so Resolve calls it without the table.
  virtual void OnAdd(const HGDrawPlan& node) final;
  virtual void MakeSelector(HGDrawPlanSceneList& scenes);
  virtual void Draw(HGDrawContext& context);
  virtual void DrawDeferred(HGDrawContext&) {}
  // Prints nothing in this system.
  virtual void DebugReport() const {}

  // The names the execution's dispatcher knows them by.
  void Parse() { MakeTree(); }
  void Resolve() { FixTree(); }
  void Collect(HGDrawPlanSceneList& scenes) { MakeSelector(scenes); }
  void Execute(HGDrawContext& context) { Draw(context); }
  void ExecuteDeferred(HGDrawContext& context) { DrawDeferred(context); }
  void Print() const { DebugReport(); }
  void OnEndOfPlan() { OnEndOfStream(); }

  // The depth of the tree below this node (0 for a node without children).
  uint32_t GetHeight() const;

  HGSystem* GetSystem() const { return system_; }
  HGDrawPlanParser* GetParent() const { return parent_; }
  uint32_t GetTypeCode() const { return typeCode_; }
  uint32_t GetDepth() const { return depth_; }
  uint32_t GetFlags() const { return flags_; }
  const HGDrawPlanParserList& GetChildren() const { return children_; }
  uint32_t GetRenderTarget(uint32_t slot) const { return m_hTargetRenderTargetSurfaceEntityArray[slot]; }
  uint32_t GetDepthStencilTarget() const { return m_hTargetDepthStencilSurfaceEntity; }
  uint32_t GetObjectIdTarget() const { return m_hTargetObjectIDSurfaceEntity; }
  uint32_t GetCameraEntity() const { return m_hTargetCameraEntity; }
  uint32_t GetSceneEntity() const { return m_hTargetSceneEntity; }
  const KSUT::KSVector<uint32_t>& GetCullingCameras() const { return *cullingCameras_; }
  const KSUT::KSVector<uint32_t>& GetLights() const { return *lights_; }
  uint32_t GetCollectorFactory() const { return m_hCollectorFactoryEntity; }
  uint32_t GetDrawStageMask() const { return m_drawStageMask; }
  uint32_t GetDrawGroupMask() const { return m_drawGroupMask; }
  const HGDrawPlanViewport& GetViewport() const { return m_viewport; }
  const HGTargetRect& GetScissorBox() const { return m_scissorBox; }
  uint32_t GetTileCount() const { return m_tileCount; }
  const HGTargetRect* GetTiles() const { return m_tiles; }
  uint32_t GetTargetArgument() const { return m_targetArgument; }

protected:
  friend class HGDrawPlanParserList;
  void DrawChildren(HGDrawContext& context);
  void ApplyAdd(const HGDrawPlan& node);
  void ApplySummary(const HGDrawPlanAddSummary& summary);
  // The Adds that do not fold into a summary.
  void ApplyOtherAdd(const HGDrawPlan& node);
  // Takes the state a spliced compiled tree resolved.
  void CopyResolvedState(const HGDrawPlanParser& from);

  HGSystem* system_;
  HGDrawPlanLex* lexer_;
  HGDrawPlanWorkArea* workArea_;
  uint32_t typeCode_;
  HGDrawPlanParser* parent_;
  uint32_t depth_;
  HGDrawPlanParserList children_;
  HGDrawPlanParser* nextSibling_ = nullptr;
  // Add tokens met while parsing, in a list carved from the work area: a
  // run of Adds that stand together in one container is one entry.
  struct PendingAdd {
    const HGDrawPlan* const* first;
    PendingAdd* next;
    uint32_t count;
    // The token of a run of one that is in no node array.
    const HGDrawPlan* single;
    // Applied instead of the tokens when the container kept one.
    const HGDrawPlanAddSummary* summary;
  };
  PendingAdd* firstAdd_ = nullptr;
  PendingAdd* lastAdd_ = nullptr;
  uint32_t flags_ = 0;
  uint32_t m_hTargetRenderTargetSurfaceEntityArray[4] = {};
  uint32_t m_hTargetDepthStencilSurfaceEntity = 0;
  uint32_t m_hTargetObjectIDSurfaceEntity = 0;
  uint32_t m_hTargetCameraEntity = 0;
  uint32_t m_hTargetSceneEntity = 0;
  // A block reads the lists of the nearest block that added to them: its
  // own vectors are filled only by its own Adds.
  KSUT::KSVector<uint32_t> m_cullingCameraVector;
  KSUT::KSVector<uint32_t> m_lightVector;
  const KSUT::KSVector<uint32_t>* cullingCameras_ = &m_cullingCameraVector;
  const KSUT::KSVector<uint32_t>* lights_ = &m_lightVector;
  uint32_t m_hDrawContextFactoryEntity = 0;
  uint32_t m_hCollectorFactoryEntity = 0;
  uint32_t m_drawStageMask = 0xFFFFFFFFu;
  uint32_t m_drawGroupMask = 0xFFFFFFFFu;
  HGDrawPlanViewport m_viewport = {{0, 0, 1, 1}, 0.0f, 1.0f};
  HGTargetRect m_scissorBox = {0, 0, 1, 1};
  uint32_t m_targetArgument = 0;
  uint32_t m_tileCount = 0;
  const HGTargetRect* m_tiles = nullptr;
  uint32_t m_swapTexture = 0;
};

inline HGDrawPlanParserList::Iterator& HGDrawPlanParserList::Iterator::operator++() {
  node_ = node_->nextSibling_;
  return *this;
}

// Bytes a parser node of the Begin node's id takes in the work area, at its
// 16-byte boundary; 0 for an id without a node class.
uint64_t HGDrawPlanParserSize(uint32_t id);
// The most bytes one Add token takes in the work area while its block is
// parsed: a run of Adds takes one entry, at its 16-byte boundary.
constexpr uint64_t kHGDrawPlanPendingAddSize = 48;

// The root of a compiled plan.
class HGPrecompiledDrawPlanParser : public HGDrawPlanParser {
public:
  using HGDrawPlanParser::HGDrawPlanParser;
};

// Nodes that keep the Begin node they were made from.
template <class Node> class HGDrawPlanNodeParser : public HGDrawPlanParser {
public:
  HGDrawPlanNodeParser(HGDrawPlanParser* parent, uint32_t typeCode, const HGDrawPlan& node)
      : HGDrawPlanParser(parent, typeCode), node_(static_cast<const Node&>(node)) {}
  const Node& GetNode() const { return node_; }

protected:
  const Node& node_;
};

// A plain group.
class HGDrawPlanParser_DrawPlan : public HGDrawPlanParser {
public:
  explicit HGDrawPlanParser_DrawPlan(HGDrawPlanParser* parent) : HGDrawPlanParser(parent, 1) {}
};

class HGDrawPlanParser_TargetSurface : public HGDrawPlanParser {
public:
  HGDrawPlanParser_TargetSurface(HGDrawPlanParser* parent, const HGDrawPlan& node);
  void Draw(HGDrawContext& context) override;
};

// What a tiled target hands each surface with a tile's resolve: the depth
// descriptor's box and words, and its three-word block (all 0x7FFFFFFF when
// the record carried none).
struct HGTileResolveParameters {
  float box[4];
  float depth;
  uint32_t word;
  uint8_t hasBlock;
  uint32_t block[3];
};

// The tiles are those of the depth descriptor; the colour descriptor's are
// carried but not used.
class HGDrawPlanParser_PredicatedTilingTargetSurface
    : public HGDrawPlanNodeParser<HGDrawPlan_BeginPredicatedTilingTargetSurface> {
public:
  HGDrawPlanParser_PredicatedTilingTargetSurface(HGDrawPlanParser* parent, const HGDrawPlan& node);
  void Draw(HGDrawContext& context) override;
  // The flags of each resolve, both from the depth descriptor's first word.
  static uint32_t ColourResolveFlags(uint32_t word);
  static uint32_t DepthResolveFlags(uint32_t word);
};

class HGDrawPlanParser_TargetCamera : public HGDrawPlanParser {
public:
  HGDrawPlanParser_TargetCamera(HGDrawPlanParser* parent, const HGDrawPlan& node);
  void Draw(HGDrawContext& context) override;
};

class HGDrawPlanParser_TargetScene : public HGDrawPlanParser {
public:
  HGDrawPlanParser_TargetScene(HGDrawPlanParser* parent, const HGDrawPlan& node);
  void MakeSelector(HGDrawPlanSceneList& scenes) override;
  void Draw(HGDrawContext& context) override;
  HGDrawEntityCollector* GetCollector() const { return collector_; }

private:
  HGDrawEntityCollector* collector_ = nullptr;
};

// The effect of each leaf command, with the block it runs in.
void HGDrawLeaf(const HGDrawPlanParser& block, const HGDrawPlan_BeginCreateRenderTarget& node, HGDrawContext& context);
void HGDrawLeaf(const HGDrawPlanParser& block, const HGDrawPlan_BeginDestroyRenderTarget& node, HGDrawContext& context);
void HGDrawLeaf(const HGDrawPlanParser& block, const HGDrawPlan_BeginFlushRenderTarget& node, HGDrawContext& context);
void HGDrawLeaf(const HGDrawPlanParser& block, const HGDrawPlan_BeginClearRenderTarget& node, HGDrawContext& context);
void HGDrawLeaf(const HGDrawPlanParser& block, const HGDrawPlan_BeginClearRenderTargetIndex& node,
                HGDrawContext& context);
void HGDrawLeaf(const HGDrawPlanParser& block, const HGDrawPlan_BeginCustomCommand& node, HGDrawContext& context);
void HGDrawLeaf(const HGDrawPlanParser& block, const HGDrawPlan_BeginScreenShot& node, HGDrawContext& context);
void HGDrawLeaf(const HGDrawPlanParser& block, const HGDrawPlan_BeginFlushRenderTarget_Own& node,
                HGDrawContext& context);
void HGDrawLeaf(const HGDrawPlanParser& block, const HGDrawPlan_BeginStretchRect& node, HGDrawContext& context);
void HGDrawLeaf(const HGDrawPlanParser& block, const HGDrawPlan_BeginBeginFrame& node, HGDrawContext& context);
void HGDrawLeaf(const HGDrawPlanParser& block, const HGDrawPlan_BeginEnableObjectIds& node, HGDrawContext& context);
void HGDrawLeaf(const HGDrawPlanParser& block, const HGDrawPlan_BeginDisableObjectIds& node, HGDrawContext& context);
void HGDrawLeaf(const HGDrawPlanParser& block, const HGDrawPlan_BeginSetCheckerboardState& node,
                HGDrawContext& context);
void HGDrawLeaf(const HGDrawPlanParser& block, const HGDrawPlan_BeginFlipSurface& node, HGDrawContext& context);
void HGDrawLeaf(const HGDrawPlanParser& block, const HGDrawPlan_BeginDecompressDepthSurface& node,
                HGDrawContext& context);

// Leaf commands: one node class each, drawn by the effect of its id.
template <uint32_t Id, class Node> class HGDrawPlanLeafParser : public HGDrawPlanNodeParser<Node> {
public:
  HGDrawPlanLeafParser(HGDrawPlanParser* parent, uint32_t typeCode, const HGDrawPlan& node)
      : HGDrawPlanNodeParser<Node>(parent, typeCode, node) {}
  void Draw(HGDrawContext& context) override { HGDrawLeaf(*this, this->node_, context); }
};
using HGDrawPlanParser_CreateRenderTarget =
    HGDrawPlanLeafParser<kHGDrawPlanCreateRenderTarget, HGDrawPlan_BeginCreateRenderTarget>;
using HGDrawPlanParser_DestroyRenderTarget =
    HGDrawPlanLeafParser<kHGDrawPlanDestroyRenderTarget, HGDrawPlan_BeginDestroyRenderTarget>;
using HGDrawPlanParser_FlushRenderTarget =
    HGDrawPlanLeafParser<kHGDrawPlanFlushRenderTarget, HGDrawPlan_BeginFlushRenderTarget>;
using HGDrawPlanParser_ClearRenderTarget =
    HGDrawPlanLeafParser<kHGDrawPlanClearRenderTarget, HGDrawPlan_BeginClearRenderTarget>;
using HGDrawPlanParser_ClearRenderTargetIndex =
    HGDrawPlanLeafParser<kHGDrawPlanClearRenderTargetIndex, HGDrawPlan_BeginClearRenderTargetIndex>;
using HGDrawPlanParser_CustomCommand = HGDrawPlanLeafParser<kHGDrawPlanCustomCommand, HGDrawPlan_BeginCustomCommand>;
using HGDrawPlanParser_ScreenShot = HGDrawPlanLeafParser<kHGDrawPlanScreenShot, HGDrawPlan_BeginScreenShot>;
using HGDrawPlanParser_FlushRenderTarget_Own =
    HGDrawPlanLeafParser<kHGDrawPlanFlushRenderTargetOwn, HGDrawPlan_BeginFlushRenderTarget_Own>;
using HGDrawPlanParser_StretchRect = HGDrawPlanLeafParser<kHGDrawPlanStretchRect, HGDrawPlan_BeginStretchRect>;
using HGDrawPlanParser_BeginBeginFrame = HGDrawPlanLeafParser<kHGDrawPlanBeginFrame, HGDrawPlan_BeginBeginFrame>;
using HGDrawPlanParser_BeginEnableObjectIDs =
    HGDrawPlanLeafParser<kHGDrawPlanEnableObjectIds, HGDrawPlan_BeginEnableObjectIds>;
using HGDrawPlanParser_BeginDisableObjectIDs =
    HGDrawPlanLeafParser<kHGDrawPlanDisableObjectIds, HGDrawPlan_BeginDisableObjectIds>;
using HGDrawPlanParser_SetCheckerboardState =
    HGDrawPlanLeafParser<kHGDrawPlanSetCheckerboardState, HGDrawPlan_BeginSetCheckerboardState>;
using HGDrawPlanParser_FlipSurface = HGDrawPlanLeafParser<kHGDrawPlanFlipSurface, HGDrawPlan_BeginFlipSurface>;
using HGDrawPlanParser_DecompressDepthSurface =
    HGDrawPlanLeafParser<kHGDrawPlanDecompressDepthSurface, HGDrawPlan_BeginDecompressDepthSurface>;

// Markers carry a 32-byte name; no append operation makes their nodes, and
// drawing them does nothing.
class HGDrawPlanParser_BeginPushMarker : public HGDrawPlanParser {
public:
  HGDrawPlanParser_BeginPushMarker(HGDrawPlanParser* parent) : HGDrawPlanParser(parent, 13) {}
  void Draw(HGDrawContext&) override {}
  const char* GetMarkerName() const { return m_markerName; }

private:
  char m_markerName[32] = {};
};
class HGDrawPlanParser_BeginPopMarker : public HGDrawPlanParser {
public:
  HGDrawPlanParser_BeginPopMarker(HGDrawPlanParser* parent) : HGDrawPlanParser(parent, 14) {}
  void Draw(HGDrawContext&) override {}
};

// Splices the compiled tree of a precompiled plan entity: its children are
// shared with the compiled tree, which outlives this execution.
class HGDrawPlanParser_BeginPrecompiledDrawPlanParser : public HGDrawPlanParser {
public:
  HGDrawPlanParser_BeginPrecompiledDrawPlanParser(HGDrawPlanParser* parent, const HGDrawPlan& node);
  ~HGDrawPlanParser_BeginPrecompiledDrawPlanParser() override;
  void MakeTree() override;
  // A spliced tree was resolved when it was compiled. A node that spliced
  // nothing resolves as an empty block, so it passes its parent's state
  // back unchanged.
  void FixTree() override {
    if (!spliced_) HGDrawPlanParser::FixTree();
  }
  bool IsSpliced() const { return spliced_; }

private:
  bool spliced_ = false;
};

// The content goes to an HG worker on a draw context of its own.
class HGDrawPlanParser_DeferredDrawPlan : public HGDrawPlanParser, public HGDrawItem {
public:
  explicit HGDrawPlanParser_DeferredDrawPlan(HGDrawPlanParser* parent) : HGDrawPlanParser(parent, 16) {}
  uint32_t GetDrawContextFactory() const override { return m_hDrawContextFactoryEntity; }
  void Draw(HGDrawContext& context) override;
  void DrawDeferred(HGDrawContext& context) override { DrawChildren(context); }
  void Record(HGDrawContext& context) override { DrawDeferred(context); }
  using HGDrawPlanParser::ExecuteDeferred;
};

} // namespace KSHG
