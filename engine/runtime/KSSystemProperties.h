#pragma once
// The settings that configure the engine core itself, applied once right
// after start-up has filled the runtime's table: panic mode, trace, logging,
// the patch switch and the alias and patch rules. Also the application hooks
// start-up calls.
#include <atomic>
#include <cstdint>
#include <string_view>

#include "engine/kernel/allocator/KSAllocator.h"

namespace KSSY {
class KSPropertyTable;
} // namespace KSSY

// Supplied by the application (the engine's weak default sets nothing and
// answers 2): stores the application's default settings and says what start-up
// loads after them: 0 clears the table and loads the properties file, the
// additional files and the command-line entries with override; 1 loads
// nothing more; 2 loads them with override; any other value loads them
// without override.
int32_t KSSetupApplicationProperties(KSSY::KSPropertyTable* table, KSKR::KSAllocator* allocator);

// Supplied by the logging service (the weak default configures nothing and
// answers false): configures logging from the table while logging is enabled.
bool KSConfigureLoggingFromProperties(KSSY::KSPropertyTable* table, KSKR::KSAllocator* allocator);

// The global logging switch: false at load, set from "Core.Logging.Enabled" at
// start-up and cleared by the runtime's shutdown. The logging service does
// nothing while it is false.
extern std::atomic<bool> KSLoggingEnabled;

namespace KSSY {

using KSApplicationPropertiesHook = int32_t (*)(KSPropertyTable* table, KSKR::KSAllocator* allocator);

// Start-up calls the hook set here instead of KSSetupApplicationProperties
// (null restores that). For tests, which must run start-up with every answer
// the application may give. Returns the previous hook.
KSApplicationPropertiesHook KSSetApplicationPropertiesHook(KSApplicationPropertiesHook hook);
// What start-up calls: the hook above, or KSSetupApplicationProperties.
int32_t KSCallApplicationPropertiesHook(KSPropertyTable* table, KSKR::KSAllocator* allocator);

// True when the key's dot-separated pieces (empty pieces skipped) start with
// the three given ones and a fourth follows; *fourth receives it.
bool MatchPropertyKeyFamily(std::u16string_view key, std::u16string_view first, std::u16string_view second,
                            std::u16string_view third, std::u16string_view* fourth);

// Panic mode, trace, logging and the patch switch, then the alias and patch
// rules.
void ApplySystemProperties(KSPropertyTable* table);
// Every "Core.IO.Alias.<mount>" key, in key order, becomes the mount's alias
// rule; every "Core.IO.Patch.<mount>" key its patch rule.
void ApplyAliasProperties(KSPropertyTable* table);
void ApplyPatchProperties(KSPropertyTable* table);

} // namespace KSSY
