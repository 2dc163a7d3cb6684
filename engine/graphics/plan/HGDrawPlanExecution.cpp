// This file implements one draw-plan execution on the render thread, the
// hand-off of deferred parts of a plan to the HG workers, and the executant.
#include <new>

#include "engine/graphics/debug/HGDebugRecord.h"
#include "engine/graphics/dispatch/HGCommandWorker.h"
#include "engine/graphics/draw/HGDrawContext.h"
#include "engine/graphics/draw/HGDrawEntityBuffers.h"
#include "engine/graphics/draw/HGDrawEntitySelector.h"
#include "engine/graphics/draw/HGSceneEntity.h"
#include "engine/graphics/plan/HGDrawPlanExecutant.h"
#include "engine/graphics/plan/HGDrawPlanParser.h"
#include "engine/graphics/resource/HGEntityLookup.h"
#include "engine/graphics/system/HGSystem.h"
#include "engine/runtime/KSTrace.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

KS_RUNTIME_CLASS(KSHG::HGDrawPlanExecutant, "HGDrawPlanExecutant");

namespace KSHG {

namespace {

// Runs a phase under one of the debug record's timers, when there is one.
template <class Phase> void Timed(HGDebugRecord* debug, int32_t timer, Phase&& phase) {
  if (debug) debug->GetTimer(timer).Start();
  phase();
  if (debug) debug->GetTimer(timer).Stop();
}

} // namespace

KSRF::KSRuntimeClass* HGDrawPlanExecutant::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlanExecutant>::GetInstance();
}

void HGSystem::SubmitDrawItem(HGDrawItem* item) {
  if (workers_ && workers_->GetWorker(0)) {
    // The queue publishes the flag to the worker along with the item.
    if (!drawPlanStepsShared_.load(std::memory_order_relaxed))
      drawPlanStepsShared_.store(true, std::memory_order_relaxed);
    workers_->Submit(item);
    return;
  }
  HGCommandWorker inlineWorker(this, nullptr, nullptr);
  inlineWorker.Submit(item);
}

bool HGSystem::TakeDrawPlanStep() {
  const uint32_t taken = drawPlanSteps_.load(std::memory_order_relaxed);
  if (taken >= drawPlanStepLimit_) return false;
  uint32_t now = taken + 1;
  if (drawPlanStepsShared_.load(std::memory_order_relaxed))
    now = drawPlanSteps_.fetch_add(1, std::memory_order_relaxed) + 1;
  else
    drawPlanSteps_.store(now, std::memory_order_relaxed);
  if (now == drawPlanStepLimit_)
    KSTraceCategory("HGDrawPlan", "a draw plan takes more than %u steps: the rest of it is not drawn",
                    drawPlanStepLimit_);
  return true;
}

void HGSystem::WaitForCommandWorkers() {
  if (workers_) workers_->WaitIdle();
}

uint64_t HGSystem::ExecuteDrawPlan(KSGR::KSDrawDevice*, uint32_t rootPlan, HGDrawPlanWorkArea* workArea,
                                   uint32_t sceneCapacity) {
  if (!workArea) return 0;
  drawPlanSteps_.store(0, std::memory_order_relaxed);
  drawPlanStepsShared_.store(false, std::memory_order_relaxed);
  // The lexer lives for this call only: no heap block for it on every frame.
  HGDrawPlanLex lexer(this, rootPlan);
  void* rootBlock = workArea->Take(sizeof(HGDrawPlanParser));
  if (!rootBlock) {
    KSTraceCategory("HGDrawPlan", "the work area cannot hold a plan's root: nothing is executed");
    return 0;
  }
  HGDrawPlanParser* root = new (rootBlock) HGDrawPlanParser(this, &lexer, workArea);
  HGDebugRecord* debug = debugRecord_;
  Timed(debug, 3, [&] { root->MakeTree(); });
  Timed(debug, 4, [&] { root->FixTree(); });

  // What the parser left of the work area holds the draw lists.
  HGDrawEntityItemBuffer items(workArea->current, workArea->GetRemaining());
  workArea->current = workArea->end;
  uint32_t collected = 0;
  {
    HGDrawEntitySelectorBuffer selectors(allocator_);
    HGDrawPlanSceneList scenes(allocator_, &items, &selectors);
    scenes.entries.reserve(sceneCapacity);
    root->MakeSelector(scenes);
    for (const HGDrawPlanSceneList::Entry& entry : scenes.entries) {
      HGSceneEntity* scene = HGFindEntity<HGSceneEntity>(this, entry.scene);
      if (!scene) continue;
      Timed(debug, 5, [&] { scene->Collect(*entry.selector); });
      ++collected;
    }
    // Once per execution, however many were refused.
    if (items.GetRefusedCount())
      KSTraceCategory("HGDrawPlan", "the draw-plan item buffer refused %u requests: some draw entities are not drawn",
                      items.GetRefusedCount());
    if (debug && debug->ConsumeDebugValue(kHGDebugValueDrawPlanReport)) root->DebugReport();

    if (HGDrawContext* context = CreateDrawContext(root->GetDrawContextFactory())) {
      context->Begin();
      Timed(debug, 6, [&] { root->Draw(*context); });
      context->End();
      HGDestroyDrawContext(context);
    }
    // The workers read the tree, the selectors and the collectors.
    WaitForCommandWorkers();
    for (const HGDrawPlanSceneList::Entry& entry : scenes.entries)
      HGDrawEntitySelector::Destroy(entry.selector);
  }
  const uint32_t swapTexture = root->GetSwapTexture();
  root->~HGDrawPlanParser();
  return uint64_t{collected} << 32 | swapTexture;
}

} // namespace KSHG
