#pragma once
// The game window the graphics-manager benchmarks hand the manager: a
// windowed native handle of no real window, and no display-mode requests.
#include "game/render/PyrnWin32Util.h"

namespace benchsupport {

class BenchGameWindow : public NS_PYRN::PyrnGameWindow {
public:
  void CreateNativeWindow(KSHG::HGWindowOutput* output) override {
    output->window = &native_;
    output->windowed = 1;
  }
  void ApplyDisplayMode(KSGR::KSDrawDevice*, int32_t, const KSGR::KSDisplayMode&) override {}
  DisplayRequest GetDisplayRequest() const override { return {}; }
  void ClearDisplayRequest() override {}

private:
  int native_ = 0;
};

} // namespace benchsupport
