#pragma once
#include <atomic>
#include <cstdint>
#include <string_view>

#include "engine/runtime/KSAssertEventManagerImpl.h"
#include "engine/runtime/text/KSBasicString.h"
#include "engine/runtime/KSPropertyTable.h"
#include "engine/runtime/KSRuntime.h"
#include "engine/runtime/stdio/KSStdInputStreamImpl.h"
#include "engine/runtime/stdio/KSStdOutputStreamImpl.h"
#include "engine/runtime/container/KSVector.h"

namespace KSSYD {
class KSRealtimeServiceManagerImpl;
} // namespace KSSYD

namespace KSSY {

// What the command line asks of start-up, in the text width of the start
// that parsed it.
template <class Char> struct KSRuntimeCommandLineOf {
  // An engine path; points into the argument vector once an option sets it.
  const Char* propertyFile;
  bool overwrite = true;
  // One properties line per "--KSsysprop_add_entry", each ended by a line feed.
  KSTX::KSBasicString<Char> propertyText;

  explicit KSRuntimeCommandLineOf(KSKR::KSAllocator* allocator);
};
using KSRuntimeCommandLine = KSRuntimeCommandLineOf<char16_t>;

class KSRuntimeImpl : public KSRuntime {
public:
  KSRuntimeImpl();
  ~KSRuntimeImpl() override;

  bool AddExitEventListener(KSExitEventListener* listener, int32_t kind) override;
  bool AddExitFunction(KSExitFunction function, int32_t kind) override;
  KSAssertEventManager* GetAssertEventManager() override;
  KSRealtimeServiceManager* GetRealtimeServiceManager() override;
  KSPropertyTable* GetPropertyTable() override;
  const char16_t* GetVersionString() override { return versionString_; }
  KSStdOutputStream* GetStdOut() override { return &stdOut_; }
  KSStdOutputStream* GetStdErr() override { return &stdErr_; }
  KSStdInputStream* GetStdIn() override { return &stdIn_; }
  [[noreturn]] void Exit(int8_t code) override;
  void SetStringAllocator(KSKR::KSAllocator* allocator) override;
  bool AutoMountInstall(int32_t) override { return true; }
  bool AutoMountCache(bool) override {
    cacheMounted_ = true;
    return true;
  }
  bool IsCacheMounted() override { return cacheMounted_; }
  bool IsExitRequested() override { return false; }

  // The start-up sequence; the narrow form takes code page 932 arguments.
  void Start(int32_t count, const char* const* arguments);
  void Start(int32_t count, const char16_t* const* arguments);
  // Runs the shutdown lists and destroys the real-time service manager; only
  // after a completed start.
  void Shutdown();
  bool IsStarted() const { return started_.load(std::memory_order_acquire); }

  // Options are whole arguments, compared case-sensitively, from index 0 on:
  // "--KSsysprop <path>", "--KSsysprop_nooverwrite",
  // "--KSsysprop_add_entry <key=value>". An option missing its value at the
  // end is ignored; so is any other argument.
  static void ParseCommandLine(int32_t count, const char* const* arguments, KSRuntimeCommandLineOf<char>* result);
  static void ParseCommandLine(int32_t count, const char16_t* const* arguments,
                               KSRuntimeCommandLineOf<char16_t>* result);
  // The system language, region and platform, the application's defaults and,
  // as the application's hook decides, the properties file, the additional
  // files and the command-line lines.
  void LoadStartupProperties(const KSRuntimeCommandLineOf<char>& commandLine);
  void LoadStartupProperties(const KSRuntimeCommandLineOf<char16_t>& commandLine);
  void SetPlatformString();
  // A missing or unreadable file is skipped without a word.
  void LoadPropertyFile(std::u16string_view path, bool override);
  // The files named by "Core.System.AdditionalProperty.<N>" keys, by N.
  void LoadAdditionalPropertyFiles(bool override);
  void AliasSystemToWorkingDirectory();

private:
  using ExitList = KSUT::KSVector<KSExitCallback>;

  template <class Char> void StartWith(int32_t count, const Char* const* arguments);
  template <class Char> void LoadStartupPropertiesWith(const KSRuntimeCommandLineOf<Char>& commandLine);
  // Continues after the application's hook: false when it said to stop.
  bool LoadApplicationDefaults(bool* override);
  ExitList* GetExitList(int32_t kind);
  bool AddExitCallback(const KSExitCallback& callback, int32_t kind);
  void RunExitList(int32_t kind);

  alignas(ExitList) unsigned char exitListStorage_[2][sizeof(ExitList)];
  bool exitListCreated_[2] = {false, false};
  KSStdOutputStreamImpl stdErr_;
  KSStdInputStreamImpl stdIn_;
  KSStdOutputStreamImpl stdOut_;
  alignas(KSAssertEventManagerImpl) unsigned char assertManagerStorage_[sizeof(KSAssertEventManagerImpl)];
  std::atomic<KSAssertEventManagerImpl*> assertManager_{nullptr};
  KSSYD::KSRealtimeServiceManagerImpl* realtimeServiceManager_ = nullptr;
  alignas(KSPropertyTable) unsigned char propertyTableStorage_[sizeof(KSPropertyTable)];
  std::atomic<KSPropertyTable*> propertyTable_{nullptr};
  std::atomic<bool> started_{false};
  bool cacheMounted_ = false;
  char16_t versionString_[64];
};

} // namespace KSSY
