// This file implements the physical-memory source of the system-information
// stand-in.
#include "platform/os/sysinfo/PhysicalMemory.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <dirent.h>
#include <mutex>
#include <unistd.h>

#include "platform/os/sysinfo/SystemInfo.h"

namespace platform::os {

namespace {

struct MemoryState {
  std::mutex lock;
  PhysicalMemoryConfig config;
  uint32_t sourceId = 0;
};

MemoryState& State() {
  static MemoryState* const state = new MemoryState();
  return *state;
}

bool ParseDecimal(std::string_view text, uint64_t* value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value, 10);
  return error == std::errc() && end == text.data() + text.size();
}

bool ParseModules(std::string_view text, std::vector<uint64_t>* modules) {
  std::vector<uint64_t> parsed;
  while (true) {
    const size_t comma = text.find(',');
    uint64_t value = 0;
    if (!ParseDecimal(text.substr(0, comma), &value) || value == 0) return false;
    parsed.push_back(value);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  *modules = std::move(parsed);
  return true;
}

bool IsBlockFolder(const char* name) {
  if (std::string_view(name).substr(0, 6) != "memory" || !name[6]) return false;
  for (const char* c = name + 6; *c; ++c)
    if (!std::isdigit(static_cast<unsigned char>(*c))) return false;
  return true;
}

void ListModules(void*, WmiInstanceBuilder& out) {
  bool first = true;
  for (const uint64_t bytes : ListPhysicalMemoryModules()) {
    if (!first) out.NextInstance();
    first = false;
    const std::string text = std::to_string(bytes);
    std::u16string wide(text.begin(), text.end());
    out.AddString(u"Capacity", wide.c_str());
  }
}

} // namespace

void SetPhysicalMemoryConfig(const PhysicalMemoryConfig& config) {
  std::lock_guard<std::mutex> guard(State().lock);
  State().config = config;
}

PhysicalMemoryConfig GetPhysicalMemoryConfig() {
  std::lock_guard<std::mutex> guard(State().lock);
  return State().config;
}

bool ApplyPhysicalMemorySetting(std::string_view key, std::string_view value) {
  std::lock_guard<std::mutex> guard(State().lock);
  PhysicalMemoryConfig& config = State().config;
  if (key == "Platform.Memory.Modules") return ParseModules(value, &config.modules);
  if (key == "Platform.Memory.SysfsRoot") {
    if (value.empty() || value[0] != '/') return false;
    config.sysfsRoot = std::string(value);
    return true;
  }
  if (key == "Platform.Memory.PageCountFallback") {
    if (value == "true" || value == "1")
      config.pageCountFallback = true;
    else if (value == "false" || value == "0")
      config.pageCountFallback = false;
    else
      return false;
    return true;
  }
  return false;
}

bool ReadSysfsMemoryBytes(const std::string& root, uint64_t* bytes) {
  uint64_t blockSize = 0;
  {
    FILE* file = std::fopen((root + "/block_size_bytes").c_str(), "re");
    if (!file) return false;
    char text[32] = {};
    const size_t length = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    size_t end = length;
    while (end > 0 && std::isspace(static_cast<unsigned char>(text[end - 1])))
      --end;
    const auto [stop, error] = std::from_chars(text, text + end, blockSize, 16);
    if (end == 0 || error != std::errc() || stop != text + end || blockSize == 0) return false;
  }
  DIR* folder = ::opendir(root.c_str());
  if (!folder) return false;
  uint64_t blocks = 0;
  while (const dirent* entry = ::readdir(folder))
    if (IsBlockFolder(entry->d_name)) ++blocks;
  ::closedir(folder);
  if (blocks == 0 || blocks > UINT64_MAX / blockSize) return false;
  *bytes = blocks * blockSize;
  return true;
}

std::vector<uint64_t> ListPhysicalMemoryModules() {
  const PhysicalMemoryConfig config = GetPhysicalMemoryConfig();
  if (!config.modules.empty()) return config.modules;
  uint64_t bytes = 0;
  if (ReadSysfsMemoryBytes(config.sysfsRoot, &bytes)) return {bytes};
  if (config.pageCountFallback) {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && pageSize > 0) return {static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize)};
  }
  return {};
}

void RegisterPhysicalMemorySource() {
  // Replacing the earlier registration keeps one source even after a test
  // reset the service's list.
  std::lock_guard<std::mutex> guard(State().lock);
  if (State().sourceId != 0) UnregisterWmiSource(State().sourceId);
  State().sourceId = RegisterWmiSource("Win32_PhysicalMemory", ListModules, nullptr);
}

bool UnregisterPhysicalMemorySource() {
  std::lock_guard<std::mutex> guard(State().lock);
  const uint32_t id = State().sourceId;
  State().sourceId = 0;
  return id != 0 && UnregisterWmiSource(id);
}

} // namespace platform::os
