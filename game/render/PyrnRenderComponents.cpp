// This file implements the render components' hooks of the graphics manager.
#include "game/render/PyrnRenderComponents.h"

#include <atomic>

#include "engine/graphics/resource/HGTextureEntity.h"
#include "engine/graphics/system/HGSystem.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/KSPanic.h"
#include "game/render/PyrnEntityFactory.h"
#include "game/render/RenderTargetManImp.h"

namespace NS_PYRN {

namespace {

constexpr const char* kSource = "PyrnRenderComponents.cpp";

std::atomic<RenderTargetManImp*> g_targets{nullptr};

PyrnRenderComponents& StateOf(void* context) { return *static_cast<PyrnRenderComponents*>(context); }

void CreateRenderTargetMan(void* context, HgManImp& man, uint32_t width, uint32_t height) {
  PyrnRenderComponents& state = StateOf(context);
  state.system = man.GetSystem();
  state.targets =
      KSNewObject<RenderTargetManImp>(man.GetSystem()->GetAllocator(), *man.GetEntityFactory(), width, height);
  if (!state.targets) KS_PANIC(kSource, __LINE__, "no memory for the render-target manager");
  g_targets.store(state.targets, std::memory_order_release);
}

uint32_t CreateDrawContextFactory(void*, HgManImp& man) {
  return man.GetEntityFactory()->CreatePyrnDrawContextFactoryEntity();
}

// The screen-shot entity gets its texture when a capture is recorded; the
// HQ capture texture is the screen's size.
void CreateScreenShot(void*, HgManImp& man) {
  const float* size = man.GetScreenSize();
  const int32_t width = size[0] >= 1.0f ? static_cast<int32_t>(size[0]) : 1;
  const int32_t height = size[1] >= 1.0f ? static_cast<int32_t>(size[1]) : 1;
  const uint32_t screenShot = man.GetEntityFactory()->CreatePyrnScreenShotEntity(0);
  const uint32_t texture = KSHG::CreateTexture2DEntity(man.GetSystem(), width, height,
                                                       static_cast<int32_t>(HgManImp::kHqCaptureFormat), 1, nullptr);
  man.SetScreenShotEntities(screenShot, texture);
}

uint32_t CreateGammaRampScene(void*, HgManImp& man) { return man.GetEntityFactory()->CreateSetGammaRampSceneEntity(); }

void ResizeScreenTargets(void* context, uint32_t width, uint32_t height) {
  PyrnRenderComponents& state = StateOf(context);
  if (state.targets && state.system)
    ResizeSceneRenderTargets(*state.targets, width, height, state.system->GetDrawDevice(), state.system);
}

void DestroyComponents(void* context, HgManImp&) {
  PyrnRenderComponents& state = StateOf(context);
  if (state.targets) {
    g_targets.store(nullptr, std::memory_order_release);
    KSDeleteObject(state.targets);
    state.targets = nullptr;
  }
  state.system = nullptr;
}

} // namespace

HgManComponents MakePyrnRenderComponents(PyrnRenderComponents& state) {
  HgManComponents components;
  components.context = &state;
  components.createRenderTargetMan = CreateRenderTargetMan;
  components.createDrawContextFactory = CreateDrawContextFactory;
  components.createScreenShot = CreateScreenShot;
  components.createGammaRampScene = CreateGammaRampScene;
  components.resizeScreenTargets = ResizeScreenTargets;
  components.destroyComponents = DestroyComponents;
  return components;
}

RenderTargetManImp* GetRenderTargetMan() { return g_targets.load(std::memory_order_acquire); }

} // namespace NS_PYRN
