// Implements KSSystemProperties: the settings that configure the engine core itself.
#include "engine/runtime/KSSystemProperties.h"

#include "engine/kernel/heap/KSHeapManager.h"
#include "engine/runtime/KSPanic.h"
#include "engine/runtime/KSPropertyTable.h"
#include "engine/runtime/KSStartupFileSystem.h"
#include "engine/runtime/KSTrace.h"

std::atomic<bool> KSLoggingEnabled{false};

__attribute__((weak)) int32_t KSSetupApplicationProperties(KSSY::KSPropertyTable*, KSKR::KSAllocator*) { return 2; }

__attribute__((weak)) bool KSConfigureLoggingFromProperties(KSSY::KSPropertyTable*, KSKR::KSAllocator*) {
  return false;
}

namespace KSSY {

namespace {

std::atomic<KSApplicationPropertiesHook> g_applicationHook{nullptr};

// The next non-empty dot-separated piece at or after *position.
bool NextPiece(std::u16string_view key, size_t* position, std::u16string_view* piece) {
  size_t start = *position;
  while (start < key.size() && key[start] == u'.')
    ++start;
  if (start >= key.size()) return false;
  size_t end = key.find(u'.', start);
  if (end == std::u16string_view::npos) end = key.size();
  *piece = key.substr(start, end - start);
  *position = end;
  return true;
}

template <class Apply> void ApplyRules(KSPropertyTable* table, std::u16string_view kind, Apply&& apply) {
  for (const auto& [key, value] : *table) {
    std::u16string_view mount;
    if (!MatchPropertyKeyFamily(key, u"Core", u"IO", kind, &mount)) continue;
    const KSTX::KSWString target = table->GetString(key, u"");
    apply(mount, std::u16string_view(target));
  }
}

} // namespace

KSApplicationPropertiesHook KSSetApplicationPropertiesHook(KSApplicationPropertiesHook hook) {
  return g_applicationHook.exchange(hook, std::memory_order_acq_rel);
}

int32_t KSCallApplicationPropertiesHook(KSPropertyTable* table, KSKR::KSAllocator* allocator) {
  const KSApplicationPropertiesHook hook = g_applicationHook.load(std::memory_order_acquire);
  return hook ? hook(table, allocator) : KSSetupApplicationProperties(table, allocator);
}

bool MatchPropertyKeyFamily(std::u16string_view key, std::u16string_view first, std::u16string_view second,
                            std::u16string_view third, std::u16string_view* fourth) {
  size_t position = 0;
  std::u16string_view piece;
  for (std::u16string_view expected : {first, second, third})
    if (!NextPiece(key, &position, &piece) || piece != expected) return false;
  if (!NextPiece(key, &position, &piece)) return false;
  if (fourth) *fourth = piece;
  return true;
}

void ApplySystemProperties(KSPropertyTable* table) {
  const KSTX::KSWString mode = table->GetString(u"Core.System.KSPanic.Mode", u"");
  KSSetPanicModeByName(mode.c_str());
  KSSetTraceEnabled(table->GetBool(u"Core.System.KSTrace.Enabled", false));
  const bool logging = table->GetBool(u"Core.Logging.Enabled", false);
  KSLoggingEnabled.store(logging, std::memory_order_release);
  if (table->GetBool(u"Core.Logging.ConfigureBySystemProperty", logging))
    KSConfigureLoggingFromProperties(table, KSGetSystemHeapAllocator());
  KSGetStartupFileSystem()->SetPatchSystemEnabled(table->GetBool(u"Core.IO.PatchSystem.Enabled", true));
  ApplyAliasProperties(table);
  ApplyPatchProperties(table);
}

void ApplyAliasProperties(KSPropertyTable* table) {
  KSStartupFileSystem* fileSystem = KSGetStartupFileSystem();
  ApplyRules(table, u"Alias", [fileSystem](std::u16string_view mount, std::u16string_view target) {
    fileSystem->SetAliasRule(mount, target);
  });
}

void ApplyPatchProperties(KSPropertyTable* table) {
  KSStartupFileSystem* fileSystem = KSGetStartupFileSystem();
  ApplyRules(table, u"Patch", [fileSystem](std::u16string_view mount, std::u16string_view target) {
    fileSystem->SetPatchRule(mount, target);
  });
}

} // namespace KSSY
