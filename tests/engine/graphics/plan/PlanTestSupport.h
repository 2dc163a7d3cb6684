#pragma once
// What the draw-plan tests share: the draw fixture with plan helpers (append
// records by op word, a parse over a work area of the test's size), a
// container whose nodes the test places directly, and a draw entity that
// every target scene collects and that draws one indexed draw of its own
// size.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/graphics/draw/HGDrawContext.h"
#include "engine/graphics/draw/HGDrawEntitySelector.h"
#include "engine/graphics/draw/HGSceneEntity.h"
#include "engine/graphics/plan/HGDrawPlanEntity.h"
#include "engine/graphics/plan/HGDrawPlanParser.h"
#include "tests/engine/graphics/draw/DrawTestSupport.h"

namespace plan_test {

using namespace KSHG;

constexpr uint32_t Begin(uint32_t id) { return HGDrawPlanKind(kHGDrawPlanCategoryBegin, id); }
constexpr uint32_t End(uint32_t id) { return HGDrawPlanKind(kHGDrawPlanCategoryEnd, id); }
constexpr uint32_t Add(uint32_t id) { return HGDrawPlanKind(kHGDrawPlanCategoryAdd, id); }

// A container over nodes the test owns; a null entry is kept as given.
class ListContainer : public HGDrawPlanContainerEntity {
public:
  ListContainer(HGSystem* system, uint32_t handle, const std::vector<const HGDrawPlan*>* nodes)
      : HGDrawPlanContainerEntity(system, handle), nodes_(nodes) {}
  const HGDrawPlan* GetNode(uint32_t index) const override {
    return index < nodes_->size() ? (*nodes_)[index] : nullptr;
  }

private:
  const std::vector<const HGDrawPlan*>* nodes_;
};
class ListContainerSeed : public HGDrawPlanContainerEntitySeed {
public:
  explicit ListContainerSeed(const std::vector<const HGDrawPlan*>* n) : nodes(n) {}
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override {
    return HGNewEntity<ListContainer>(system, handle, nodes);
  }
  const std::vector<const HGDrawPlan*>* nodes;
};

// Offered to every entry of its scene's selector without culling; draws one
// indexed draw of `indices` and notes the stage it was drawn in.
class CountingDrawEntity : public HGDrawEntity {
public:
  CountingDrawEntity(HGSystem* system, uint32_t handle, uint32_t indices, std::vector<int32_t>* stages)
      : HGDrawEntity(system, handle, 0xFFFFFFFFu), indices_(indices), stages_(stages) {}
  void Collect(HGDrawEntitySelector& selector) override { MatchDrawEntitySelectors(selector, this, indices_); }
  void Draw(HGDrawContext& context, uint64_t) override {
    if (stages_) stages_->push_back(context.GetDrawStage());
    context.DrawIndexedPrimitive(KSGR::KS_PRIMITIVE_TRIANGLE_LIST, indices_);
  }

private:
  uint32_t indices_;
  std::vector<int32_t>* stages_;
};
class CountingDrawEntitySeed : public HGEntitySeed {
public:
  CountingDrawEntitySeed(uint32_t i, std::vector<int32_t>* s) : indices(i), stages(s) {}
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override {
    return HGNewEntity<CountingDrawEntity>(system, handle, indices, stages);
  }
  uint32_t indices;
  std::vector<int32_t>* stages;
};

class PlanTest : public draw_test::DrawTest {
protected:
  // Room for plans nested past the lexer's depth limit.
  void SetUp() override {
    DrawTest::SetUp();
    system.reset();
    system.emplace(heap.Get(), 256, 256u << 10);
    system->SetDrawDevice(device);
    system->SetSharedRenderStates(&*states);
  }
  void TearDown() override {
    for (auto it = owned.rbegin(); it != owned.rend(); ++it)
      if (System().GetEntity(*it)) Release(*it);
    Replay();
    Replay();
    DrawTest::TearDown();
  }
  HGCommandBuffer& Recording() { return System().GetCommandBuffer(); }
  uint32_t Own(uint32_t handle) {
    owned.push_back(handle);
    return handle;
  }
  uint32_t NewPlan() { return Own(CreateDrawPlanEntity(&System())); }
  uint32_t NewList(const std::vector<const HGDrawPlan*>* nodes) {
    return Own(HGRecordCreate<ListContainerSeed>(&System(), {}, nodes));
  }
  uint32_t NewScene() { return Own(CreateAddOrderSceneEntity(&System())); }
  uint32_t NewDrawing(uint32_t scene, uint32_t indices, std::vector<int32_t>* stages = nullptr) {
    const uint32_t handle = Own(HGRecordCreate<CountingDrawEntitySeed>(&System(), {}, indices, stages));
    RecordSceneAddEntity(Recording(), scene, handle);
    return handle;
  }
  // Records the ops of a plan: a kind word alone, or with one value.
  void Kind(uint32_t plan, uint32_t kind) { AppendDrawPlanKind(Recording(), plan, kind); }
  void Value(uint32_t plan, uint32_t op, uint32_t value) { AppendDrawPlanValue(Recording(), plan, op, value); }
  void Include(uint32_t plan, uint32_t included) { AppendDrawPlanInclude(Recording(), plan, included); }
  HGDrawPlanEntity& Plan(uint32_t handle) { return *Find<HGDrawPlanEntity>(handle); }

  // A parse of the plan over a work area of the given size.
  struct Parse {
    Parse(HGSystem& system, uint32_t plan, size_t size) : memory(new uint8_t[size]) {
      area.Make(memory.get(), size);
      lexer.emplace(&system, plan);
      void* at = area.Take(sizeof(HGDrawPlanParser));
      if (!at) return;
      root = new (at) HGDrawPlanParser(&system, &*lexer, &area);
      root->MakeTree();
      root->FixTree();
    }
    ~Parse() {
      if (root) root->~HGDrawPlanParser();
    }
    const HGDrawPlanParser& Child(std::initializer_list<size_t> path) const {
      const HGDrawPlanParser* node = root;
      for (size_t i : path)
        node = node->GetChildren()[i];
      return *node;
    }
    std::unique_ptr<uint8_t[]> memory;
    HGDrawPlanWorkArea area;
    std::optional<HGDrawPlanLex> lexer;
    HGDrawPlanParser* root = nullptr;
  };

  std::vector<uint32_t> owned;
};

} // namespace plan_test
