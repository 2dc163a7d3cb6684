#pragma once
// Sets up the logging service from a property table: every key whose first
// word is "Core_Logging" creates a named appender, layout or other object by
// its registered class name, calls a registered method of such an object, or
// configures a category. Runs in passes (create, set properties, activate,
// configure categories), so the order of the lines plays no part. Builds on
// the runtime-class registry and the log manager's category repository.
#include "engine/kernel/allocator/KSAllocator.h"

namespace KSSY {
class KSPropertyTable;
} // namespace KSSY

namespace KSLG {

class KSPropertyConfigurator {
public:
  // True when every object of the text was created and registered and every
  // property call was accepted. A failing key only fails itself: the other
  // keys still take effect. `allocator` holds the run's object table and must
  // be able to hold containers.
  static bool Configure(KSSY::KSPropertyTable* properties, KSKR::KSAllocator* allocator);
};

} // namespace KSLG
