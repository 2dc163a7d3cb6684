// Implements KSRuntimeImpl, declared in KSRuntimeImpl.h.
#include "engine/runtime/KSRuntimeImpl.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "engine/kernel/heap/KSHeapManager.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/thread/KSThread.h"
#include "engine/kernel/debug/KSThreadDebugger.h"
#include "engine/runtime/text/KSNumberParse.h"
#include "engine/runtime/KSPanic.h"
#include "engine/runtime/rtservice/KSRealtimeServiceManagerImpl.h"
#include "engine/runtime/KSRuntimeStringAllocator.h"
#include "engine/runtime/KSStartupFileSystem.h"
#include "engine/runtime/text/KSSystemLocale.h"
#include "engine/runtime/KSSystemProperties.h"
#include "engine/runtime/text/KSUnicodeConversion.h"
#include "platform/os/time/Clock.h"
#include "platform/os/process/Process.h"
#include "platform/os/thread/ThreadControl.h"

namespace KSSY {

namespace {

constexpr const char* kRuntimeSource = "..\\..\\Source\\Win32\\KSRuntimeImpl";
constexpr std::u16string_view kDefaultPropertyFile = u"system:/system.properties";

std::atomic<int64_t> g_performanceFrequency{0};

alignas(KSRuntimeImpl) unsigned char g_runtimeStorage[sizeof(KSRuntimeImpl)];
std::atomic<KSRuntimeImpl*> g_runtime{nullptr};

KSRuntimeImpl* GetRuntimeImpl() {
  KSRuntimeImpl* runtime = g_runtime.load(std::memory_order_acquire);
  if (runtime) return runtime;
  KSKR::KSScopedLock creation(KSGetSingletonCreationMutex(), KSKR::KS_INFINITE);
  runtime = g_runtime.load(std::memory_order_acquire);
  if (!runtime) {
    runtime = new (g_runtimeStorage) KSRuntimeImpl;
    g_runtime.store(runtime, std::memory_order_release);
  }
  return runtime;
}

void ShutdownAtExit() {
  if (KSRuntimeImpl* runtime = g_runtime.load(std::memory_order_acquire)) runtime->Shutdown();
}

template <class Char> bool Equals(const Char* text, const char* ascii) {
  size_t i = 0;
  for (; ascii[i]; ++i)
    if (text[i] != static_cast<Char>(static_cast<unsigned char>(ascii[i]))) return false;
  return text[i] == Char(0);
}

template <class Char> const Char* DefaultPropertyFile();
template <> const char* DefaultPropertyFile<char>() { return "system:/system.properties"; }
template <> const char16_t* DefaultPropertyFile<char16_t>() { return kDefaultPropertyFile.data(); }

template <class Char>
void ParseArguments(int32_t count, const Char* const* arguments, KSRuntimeCommandLineOf<Char>* result) {
  for (int32_t i = 0; i < count; ++i) {
    const Char* argument = arguments[i];
    if (!argument) continue;
    if (Equals(argument, "--KSsysprop")) {
      if (i + 1 < count && arguments[i + 1]) result->propertyFile = arguments[++i];
    } else if (Equals(argument, "--KSsysprop_nooverwrite")) {
      result->overwrite = false;
    } else if (Equals(argument, "--KSsysprop_add_entry")) {
      if (i + 1 < count && arguments[i + 1]) {
        result->propertyText += arguments[++i];
        result->propertyText += Char('\n');
      }
    }
  }
}

bool IsValueSeparator(char16_t c) { return c == u',' || c == u' ' || c == u'\t'; }

// The text in the platform encoding. A character the encoding cannot hold is
// dropped on its own; the converter would otherwise end the text there and
// lose every line after it.
void ToPlatformText(std::u16string_view wide, KSTX::KSString& narrow) {
  const KSCharacterCode encoding = CS_PLATFORM;
  while (!wide.empty()) {
    // Two bytes per unit always suffice, so no unit is cut at the end.
    const size_t at = narrow.size();
    narrow.resize(at + wide.size() * 2 + 1);
    uint64_t consumed = wide.size();
    const uint64_t written =
        KSWideToMultiByte(&encoding, narrow.data() + at, wide.size() * 2 + 1, wide.data(), &consumed);
    narrow.resize(at + written);
    if (consumed == 0) consumed = 1;
    wide.remove_prefix(static_cast<size_t>(std::min<uint64_t>(consumed, wide.size())));
  }
}

} // namespace

template <class Char>
KSRuntimeCommandLineOf<Char>::KSRuntimeCommandLineOf(KSKR::KSAllocator* allocator)
    : propertyFile(DefaultPropertyFile<Char>()), propertyText(allocator) {}

template struct KSRuntimeCommandLineOf<char>;
template struct KSRuntimeCommandLineOf<char16_t>;

int64_t KSGetPerformanceFrequency() {
  int64_t frequency = g_performanceFrequency.load(std::memory_order_acquire);
  if (frequency == 0) {
    frequency = platform::os::PerformanceFrequency();
    g_performanceFrequency.store(frequency, std::memory_order_release);
  }
  return frequency;
}

KSRuntime* KSRuntime::GetInstance() { return GetRuntimeImpl(); }

KSRuntimeImpl::KSRuntimeImpl() : stdErr_(std::cerr), stdIn_(std::cin), stdOut_(std::cout) {
  const char16_t prefix[] = u"kestrane2 v12.3.22#0 (build:";
  const char build[] = __DATE__ " " __TIME__ ")";
  size_t at = 0;
  for (size_t i = 0; prefix[i]; ++i)
    versionString_[at++] = prefix[i];
  for (size_t i = 0; build[i] && at + 1 < std::size(versionString_); ++i)
    versionString_[at++] = static_cast<char16_t>(build[i]);
  versionString_[at] = 0;
  KSGetPerformanceFrequency();
  // The engine formats and parses text itself and never reads the C
  // library's locale, so the process locale is left as the host set it.
  std::atexit(ShutdownAtExit);
}

KSRuntimeImpl::~KSRuntimeImpl() {
  if (KSPropertyTable* table = propertyTable_.load(std::memory_order_acquire)) table->~KSPropertyTable();
  if (KSAssertEventManagerImpl* manager = assertManager_.load(std::memory_order_acquire))
    manager->~KSAssertEventManagerImpl();
  for (int32_t kind = 0; kind < 2; ++kind)
    if (exitListCreated_[kind]) std::launder(reinterpret_cast<ExitList*>(exitListStorage_[kind]))->~ExitList();
}

// ---------------------------------------------------------------------------
// Members made on first use

KSAssertEventManager* KSRuntimeImpl::GetAssertEventManager() {
  KSAssertEventManagerImpl* manager = assertManager_.load(std::memory_order_acquire);
  if (manager) return manager;
  KSKR::KSScopedLock creation(KSGetSingletonCreationMutex(), KSKR::KS_INFINITE);
  manager = assertManager_.load(std::memory_order_acquire);
  if (!manager) {
    manager = new (assertManagerStorage_) KSAssertEventManagerImpl(KSGetSystemHeapAllocator());
    assertManager_.store(manager, std::memory_order_release);
  }
  return manager;
}

KSPropertyTable* KSRuntimeImpl::GetPropertyTable() {
  KSPropertyTable* table = propertyTable_.load(std::memory_order_acquire);
  if (table) return table;
  KSKR::KSScopedLock creation(KSGetSingletonCreationMutex(), KSKR::KS_INFINITE);
  table = propertyTable_.load(std::memory_order_acquire);
  if (!table) {
    table = new (propertyTableStorage_) KSPropertyTable(KSGetSystemHeapAllocator());
    propertyTable_.store(table, std::memory_order_release);
  }
  return table;
}

KSRealtimeServiceManager* KSRuntimeImpl::GetRealtimeServiceManager() {
  if (!realtimeServiceManager_) KS_PANIC(kRuntimeSource, 1389, "Logical error. m_pRSMgr is NULL");
  return realtimeServiceManager_;
}

void KSRuntimeImpl::Exit(int8_t code) { std::exit(static_cast<int>(code)); }

void KSRuntimeImpl::SetStringAllocator(KSKR::KSAllocator* allocator) { KSSetRuntimeStringAllocator(allocator); }

// ---------------------------------------------------------------------------
// Shutdown lists

KSRuntimeImpl::ExitList* KSRuntimeImpl::GetExitList(int32_t kind) {
  auto* list = std::launder(reinterpret_cast<ExitList*>(exitListStorage_[kind]));
  if (!exitListCreated_[kind]) {
    new (exitListStorage_[kind]) ExitList(KSGetSystemHeapAllocator());
    exitListCreated_[kind] = true;
  }
  return list;
}

bool KSRuntimeImpl::AddExitCallback(const KSExitCallback& callback, int32_t kind) {
  if (kind == KS_EXIT_KIND_NEVER) return true;
  if (kind != KS_EXIT_KIND_FIRST && kind != KS_EXIT_KIND_SECOND)
    KS_PANIC(kRuntimeSource, 1262, "Unknown exit callback kind %d.", kind);
  ExitList* list = GetExitList(kind);
  if (std::find(list->begin(), list->end(), callback) == list->end()) list->push_back(callback);
  return true;
}

bool KSRuntimeImpl::AddExitEventListener(KSExitEventListener* listener, int32_t kind) {
  KSExitCallback callback;
  callback.listener = listener;
  callback.isObject = true;
  return AddExitCallback(callback, kind);
}

bool KSRuntimeImpl::AddExitFunction(KSExitFunction function, int32_t kind) {
  KSExitCallback callback;
  callback.function = function;
  callback.isObject = false;
  return AddExitCallback(callback, kind);
}

void KSRuntimeImpl::RunExitList(int32_t kind) {
  ExitList* list = GetExitList(kind);
  // Taken from the back one at a time: callbacks registered while this runs
  // are appended and run in the same pass.
  while (!list->empty()) {
    const KSExitCallback callback = list->back();
    list->pop_back();
    if (callback.isObject) {
      if (callback.listener) callback.listener->OnExit();
    } else if (callback.function) {
      callback.function();
    }
  }
}

// ---------------------------------------------------------------------------
// Start-up

void KSRuntimeImpl::ParseCommandLine(int32_t count, const char* const* arguments,
                                     KSRuntimeCommandLineOf<char>* result) {
  ParseArguments(count, arguments, result);
}

void KSRuntimeImpl::ParseCommandLine(int32_t count, const char16_t* const* arguments,
                                     KSRuntimeCommandLineOf<char16_t>* result) {
  ParseArguments(count, arguments, result);
}

void KSRuntimeImpl::Start(int32_t count, const char* const* arguments) { StartWith(count, arguments); }

void KSRuntimeImpl::Start(int32_t count, const char16_t* const* arguments) { StartWith(count, arguments); }

template <class Char> void KSRuntimeImpl::StartWith(int32_t count, const Char* const* arguments) {
  // Normal priority; a host that refuses it leaves the thread as it is.
  platform::os::SetThreadNiceness(platform::os::CurrentKernelThreadId(), 0);
  GetAssertEventManager();
  GetExitList(0);
  GetExitList(1);
  KSPropertyTable* table = GetPropertyTable();
  KSMarkEngineThread();

  KSRuntimeCommandLineOf<Char> commandLine(KSGetRuntimeStringAllocator());
  ParseCommandLine(count, arguments, &commandLine);
  if (count > 0) AliasSystemToWorkingDirectory();
  LoadStartupProperties(commandLine);
  ApplySystemProperties(table);

  const bool cacheAutoMount = table->GetBool(u"Core.IO.Cache.AutoMount", false);
  const bool cacheClearOnMount = table->GetBool(u"Core.IO.Cache.ClearOnMount", false);
  if (table->GetBool(u"Core.IO.Install.AutoMount", false)) AutoMountInstall(0);
  if (cacheAutoMount) AutoMountCache(cacheClearOnMount);

  KSKR::KSAllocator* systemHeap = KSGetSystemHeapAllocator();
  void* block = KSAllocateFrom(sizeof(KSSYD::KSRealtimeServiceManagerImpl), 8, systemHeap);
  if (block) {
    try {
      realtimeServiceManager_ = new (block) KSSYD::KSRealtimeServiceManagerImpl(systemHeap, table);
    } catch (...) {
      KSFreeTo(block, 8, systemHeap);
      throw;
    }
  }
  started_.store(true, std::memory_order_release);
}

void KSRuntimeImpl::SetPlatformString() { GetPropertyTable()->SetString(u"Core.System.PlatformString", u"Windows"); }

bool KSRuntimeImpl::LoadApplicationDefaults(bool* override) {
  KSPropertyTable* table = GetPropertyTable();
  table->SetString(u"Core.System.Language", KSGetSystemLanguageName());
  table->SetString(u"Core.System.Region", KSGetSystemRegionName());
  SetPlatformString();
  switch (KSCallApplicationPropertiesHook(table, KSGetSystemHeapAllocator())) {
  case 0:
    table->Clear();
    *override = true;
    return true;
  case 1:
    return false;
  case 2:
    *override = true;
    return true;
  default:
    *override = false;
    return true;
  }
}

void KSRuntimeImpl::LoadStartupProperties(const KSRuntimeCommandLineOf<char>& commandLine) {
  LoadStartupPropertiesWith(commandLine);
}

void KSRuntimeImpl::LoadStartupProperties(const KSRuntimeCommandLineOf<char16_t>& commandLine) {
  LoadStartupPropertiesWith(commandLine);
}

template <class Char> void KSRuntimeImpl::LoadStartupPropertiesWith(const KSRuntimeCommandLineOf<Char>& commandLine) {
  bool override = false;
  if (!LoadApplicationDefaults(&override)) return;
  override = override && commandLine.overwrite;

  KSTX::KSWString path(KSGetRuntimeStringAllocator());
  KSTX::KSString text(KSGetRuntimeStringAllocator());
  if constexpr (sizeof(Char) == 1) {
    path.InsertConverted(0, commandLine.propertyFile, KSTX::KSWString::npos, CS_PLATFORM);
    text.assign(commandLine.propertyText.data(), commandLine.propertyText.size());
  } else {
    path.assign(commandLine.propertyFile);
    text.SetCharacterCode(CS_PLATFORM);
    ToPlatformText(commandLine.propertyText, text);
  }
  LoadPropertyFile(path, override);
  LoadAdditionalPropertyFiles(override);
  KSCharacterCode encoding = CS_PLATFORM;
  GetPropertyTable()->LoadFromMemory(text.data(), text.size(), encoding, override);
}

void KSRuntimeImpl::LoadPropertyFile(std::u16string_view path, bool override) {
  KSUT::KSVector<uint8_t> bytes(KSGetRuntimeStringAllocator());
  if (!KSGetStartupFileSystem()->ReadFile(path, bytes)) return;
  KSCharacterCode encoding = CS_PLATFORM;
  GetPropertyTable()->LoadFromMemory(bytes.data(), bytes.size(), encoding, override);
}

void KSRuntimeImpl::LoadAdditionalPropertyFiles(bool override) {
  struct AdditionalFile {
    int32_t number;
    KSTX::KSWString key;
  };
  KSKR::KSAllocator* scratch = KSGetRuntimeStringAllocator();
  KSPropertyTable* table = GetPropertyTable();
  // The list is fixed before any file loads: keys that a loaded file adds are
  // not followed.
  KSUT::KSVector<AdditionalFile> files(scratch);
  for (const auto& [key, value] : *table) {
    std::u16string_view piece;
    if (!MatchPropertyKeyFamily(key, u"Core", u"System", u"AdditionalProperty", &piece)) continue;
    const KSTX::KSWString number(piece, scratch);
    files.push_back(AdditionalFile{KSWideTextToInt32(number.c_str()), KSTX::KSWString(key, scratch)});
  }
  std::stable_sort(files.begin(), files.end(),
                   [](const AdditionalFile& a, const AdditionalFile& b) { return a.number < b.number; });

  for (const AdditionalFile& file : files) {
    const KSTX::KSWString value = table->GetString(file.key, u"");
    std::u16string_view pieces[2];
    size_t count = 0;
    const std::u16string_view text(value);
    for (size_t i = 0; i < text.size() && count < 2;) {
      if (IsValueSeparator(text[i])) {
        ++i;
        continue;
      }
      size_t end = i;
      while (end < text.size() && !IsValueSeparator(text[end]))
        ++end;
      pieces[count++] = text.substr(i, end - i);
      i = end;
    }
    if (count == 0) continue;
    const bool fileOverride = pieces[0] == u"nooverwrite" ? false : override;
    LoadPropertyFile(count == 2 ? pieces[1] : pieces[0], fileOverride);
  }
}

void KSRuntimeImpl::AliasSystemToWorkingDirectory() {
  std::string directory;
  if (!platform::os::GetWorkingDirectory(directory)) return;
  std::u16string wide(directory.size(), u'\0');
  const KSUnicodeConversionResult converted =
      KSConvertUTF8ToUTF16(wide.data(), wide.size(), directory.data(), directory.size());
  if (converted.status != KS_UNICODE_CONVERSION_OK) return;
  wide.resize(converted.written);
  KSGetStartupFileSystem()->SetAliasRule(u"system", wide);
}

// ---------------------------------------------------------------------------
// Shutdown

void KSRuntimeImpl::Shutdown() {
  if (!started_.load(std::memory_order_acquire)) return;
  RunExitList(0);
  RunExitList(1);
  if (realtimeServiceManager_) {
    KSSYD::KSRealtimeServiceManagerImpl* manager = realtimeServiceManager_;
    realtimeServiceManager_ = nullptr;
    manager->~KSRealtimeServiceManagerImpl();
    KSFreeTo(manager, 8, KSGetSystemHeapAllocator());
  }
  KSLoggingEnabled.store(false, std::memory_order_release);
  KSShutdownThreadDebugger();
  started_.store(false, std::memory_order_release);
}

} // namespace KSSY

void KSStartRuntimeFromCommandLine() {
  std::vector<std::string> arguments;
  platform::os::GetProcessArguments(arguments);
  // Arguments that are not UTF-8 keep what converts before the fault.
  std::vector<std::u16string> wide(arguments.size());
  std::vector<const char16_t*> pointers(arguments.size());
  for (size_t i = 0; i < arguments.size(); ++i) {
    wide[i].resize(arguments[i].size());
    const KSUnicodeConversionResult converted =
        KSConvertUTF8ToUTF16(wide[i].data(), wide[i].size(), arguments[i].data(), arguments[i].size());
    wide[i].resize(converted.written);
    pointers[i] = wide[i].c_str();
  }
  static_cast<KSSY::KSRuntimeImpl*>(KSSY::KSRuntime::GetInstance())
      ->Start(static_cast<int32_t>(pointers.size()), pointers.data());
}

void KSStartRuntime(int32_t count, const char* const* arguments) {
  static_cast<KSSY::KSRuntimeImpl*>(KSSY::KSRuntime::GetInstance())->Start(count, arguments);
}

void KSStartRuntime(int32_t count, const char16_t* const* arguments) {
  static_cast<KSSY::KSRuntimeImpl*>(KSSY::KSRuntime::GetInstance())->Start(count, arguments);
}

void KSShutdownRuntime() { static_cast<KSSY::KSRuntimeImpl*>(KSSY::KSRuntime::GetInstance())->Shutdown(); }
