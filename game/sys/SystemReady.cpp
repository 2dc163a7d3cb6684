// This file implements the system-ready flag.
#include "game/sys/SystemReady.h"

#include <atomic>

namespace NS_PYRN {

namespace {
std::atomic<int32_t> g_systemReady{0};
} // namespace

int32_t GetSystemReadyFlag() { return g_systemReady.load(std::memory_order_acquire); }

void SetSystemReadyFlag(int32_t value) { g_systemReady.store(value, std::memory_order_release); }

} // namespace NS_PYRN
