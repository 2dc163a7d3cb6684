#pragma once
// The graphics manager's components that the render entities of this module
// provide: the render-target manager (made at the manager's step 2, resized
// on the render thread after display-mode changes, destroyed with the
// manager), the game's draw-context factory as the manager's default, the
// screen-shot entity with the HQ capture texture, and the gamma-ramp pass of
// the gamma plan. The main program hands
// the hooks to HgMan::Create.
//
// Contract: one set of components per graphics manager; the state lives as
// long as the manager. The live render-target manager is reachable through
// GetRenderTargetMan while one exists.
#include <cstdint>

#include "game/render/HgManImp.h"

namespace NS_PYRN {

class RenderTargetManImp;

struct PyrnRenderComponents {
  RenderTargetManImp* targets = nullptr;
  KSHG::HGSystem* system = nullptr;
};

// The hooks over the given state (its address is the hooks' context).
HgManComponents MakePyrnRenderComponents(PyrnRenderComponents& state);

// The render-target manager of the live graphics manager; null without one.
RenderTargetManImp* GetRenderTargetMan();

} // namespace NS_PYRN
