// The debug menu takes its objects from the memory domains: items and nodes
// from the shared small-object allocator, strings and lists from "DEBUG".
#include "game/debugmenu/DbgMenuMemory.h"
#include "game/sys/MemoryDomain.h"

namespace NS_PYRN {

DbgMenuMemorySource GetDbgMenuMemorySource() { return {GetSmallObjectAllocator(), g_MemoryDomainAllocator[MD_DEBUG]}; }

} // namespace NS_PYRN
