#pragma once
// Every node and hashed container of the engine at once, for code that uses
// several; code that uses one includes that one's header. The vector has its
// own class (KSVector.h).
#include "engine/runtime/container/KSDeque.h"
#include "engine/runtime/container/KSHashMap.h"
#include "engine/runtime/container/KSHashSet.h"
#include "engine/runtime/container/KSList.h"
#include "engine/runtime/container/KSMap.h"
#include "engine/runtime/container/KSSet.h"
