// Sets the game's memory up before main, ahead of anything that allocates.
#include "game/sys/MemoryDomain.h"

namespace NS_PYRN {

__attribute__((weak)) bool ShouldInitializeMemoryDomainsAtStartup() { return true; }

namespace {
[[maybe_unused]] const bool g_domainsAtStartup = [] {
  if (ShouldInitializeMemoryDomainsAtStartup()) InitializeMemoryDomains();
  return true;
}();
} // namespace

} // namespace NS_PYRN
