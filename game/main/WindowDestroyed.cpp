// This file implements the window-destroyed flag.
#include "game/main/WindowDestroyed.h"

#include <atomic>

namespace NS_PYRN {

namespace {
std::atomic<bool> g_windowDestroyed{false};
} // namespace

void SetWindowDestroyed() { g_windowDestroyed.store(true, std::memory_order_release); }
bool IsWindowDestroyed() { return g_windowDestroyed.load(std::memory_order_acquire); }
void ClearWindowDestroyed() { g_windowDestroyed.store(false, std::memory_order_release); }

} // namespace NS_PYRN
