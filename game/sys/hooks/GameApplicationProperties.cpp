// The game's answer to the runtime's start-up: its default settings table.
#include <cstdint>

#include "game/sys/DefaultProperties.h"

int32_t KSSetupApplicationProperties(KSSY::KSPropertyTable* table, KSKR::KSAllocator* allocator) {
  return NS_PYRN::InitializeDefaultProperties(table, allocator);
}
