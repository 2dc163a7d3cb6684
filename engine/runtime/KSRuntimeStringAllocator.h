#pragma once
// The heap on which engine code builds short-lived strings of settings keys
// and values. It starts as the runtime heap; the runtime object may replace it.
#include "engine/kernel/allocator/KSAllocator.h"

// Never null: the runtime heap until something else is set.
KSKR::KSAllocator* KSGetRuntimeStringAllocator();
// Null puts the runtime heap back.
void KSSetRuntimeStringAllocator(KSKR::KSAllocator* allocator);
