#pragma once
// The game's default settings: the rows the engine runtime's start-up asks
// the application for (engine switches, the whole mount alias table, cache,
// loader, temporary-heap, save-library and input settings). Answering 1
// tells start-up the table is complete, so no property file, additional
// property file or command-line property is read after it.
#include <cstddef>
#include <cstdint>

#include "engine/kernel/allocator/KSAllocator.h"

namespace KSSY {
class KSPropertyTable;
} // namespace KSSY

namespace NS_PYRN {

struct PropertyRow {
  const char16_t* key;
  const char16_t* value;
};

// Rows in writing order: the 3 switches, the 84 base aliases, the 15
// additional-content aliases and the 29 settings.
constexpr size_t kDefaultSwitchRowCount = 3;
constexpr size_t kBaseAliasRowCount = 84;
constexpr size_t kDlcAliasRowCount = 15;
constexpr size_t kDefaultSettingRowCount = 29;
constexpr size_t kDefaultPropertyRowCount =
    kDefaultSwitchRowCount + kBaseAliasRowCount + kDlcAliasRowCount + kDefaultSettingRowCount;

// What start-up takes as "the table is complete".
constexpr int32_t kDefaultPropertiesComplete = 1;

// Hands every default row, in writing order, to the visitor.
using DefaultPropertyVisitor = void (*)(const char16_t* key, const char16_t* value, void* context);
void VisitDefaultProperties(DefaultPropertyVisitor visit, void* context);

// Writes every default row into the table in order and answers 1. The
// allocator is not used: keys and values live on the runtime heap.
int32_t InitializeDefaultProperties(KSSY::KSPropertyTable* table, KSKR::KSAllocator* allocator);

} // namespace NS_PYRN
