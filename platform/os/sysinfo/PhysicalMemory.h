#pragma once
// The installed physical memory, offered as the system-information
// stand-in's "Win32_PhysicalMemory" class: one instance per memory module,
// each with a "Capacity" property in bytes as decimal text, as the
// management service gives it. The modules come from the config record when
// it lists any ("Platform.Memory.Modules"), else from the machine: the memory
// blocks under sysfs summed into one module, or, when sysfs cannot be read,
// the page count times the page size. Nothing readable lists no module.
//
// Threads: any thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::os {

struct PhysicalMemoryConfig {
  // Module sizes in bytes; empty: the machine's memory.
  std::vector<uint64_t> modules;
  // "Platform.Memory.SysfsRoot": the folder of the memory blocks.
  std::string sysfsRoot = "/sys/devices/system/memory";
  // Whether the page count may stand in for an unreadable sysfs.
  bool pageCountFallback = true;
};

void SetPhysicalMemoryConfig(const PhysicalMemoryConfig& config);
PhysicalMemoryConfig GetPhysicalMemoryConfig();
// Takes "Platform.Memory.Modules" (decimal byte counts separated by commas,
// each above 0), "Platform.Memory.SysfsRoot" (an absolute path) and
// "Platform.Memory.PageCountFallback" ("true", "1", "false", "0"); false,
// nothing changed, for another key or a value that does not parse.
bool ApplyPhysicalMemorySetting(std::string_view key, std::string_view value);

// The bytes of every memory block under the folder: its "block_size_bytes"
// (hexadecimal) times the number of "memory<N>" folders. False when either
// cannot be read, no block exists or the product overflows.
bool ReadSysfsMemoryBytes(const std::string& root, uint64_t* bytes);
// The modules the class lists now; empty when nothing can be read.
std::vector<uint64_t> ListPhysicalMemoryModules();

// Registers the "Win32_PhysicalMemory" source, replacing an earlier
// registration, so the class has one source.
void RegisterPhysicalMemorySource();
// Removes the source; false when none was registered.
bool UnregisterPhysicalMemorySource();

} // namespace platform::os
