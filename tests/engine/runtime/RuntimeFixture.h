#pragma once
// Runs the process's one runtime through start-up and shutdown for a test:
// a fresh working directory to hold properties files, an application hook
// whose answer and defaults the test chooses, a fixed system locale, and
// every process-wide switch start-up touches put back afterwards. Start-up
// and shutdown run on a helper thread, so the test thread's floating-point
// mode and engine-thread mark stay as they were.
#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/runtime/KSPanic.h"
#include "engine/runtime/KSPropertyTable.h"
#include "engine/runtime/KSRecordingFileSystem.h"
#include "engine/runtime/KSRuntimeImpl.h"
#include "engine/runtime/KSSystemProperties.h"
#include "engine/runtime/KSTrace.h"
#include "platform/os/user/Locale.h"

template <class F> void RunOnHelperThread(F&& f) {
  std::exception_ptr error;
  std::thread thread([&] {
    try {
      f();
    } catch (...) {
      error = std::current_exception();
    }
  });
  thread.join();
  if (error) std::rethrow_exception(error);
}

class RuntimeFixture : public ::testing::Test {
protected:
  // What the application hook does in this test.
  static inline int32_t hookAnswer = 2;
  static inline std::function<void(KSSY::KSPropertyTable*)> hookDefaults;
  static inline int32_t hookCalls = 0;

  static int32_t TestHook(KSSY::KSPropertyTable* table, KSKR::KSAllocator*) {
    ++hookCalls;
    table->SetString(u"App.Key", u"app");
    if (hookDefaults) hookDefaults(table);
    return hookAnswer;
  }

  void SetUp() override {
    runtime = static_cast<KSSY::KSRuntimeImpl*>(KSSY::KSRuntime::GetInstance());
    table = runtime->GetPropertyTable();
    table->Clear();
    KSSY::KSGetRecordingFileSystem()->Reset();
    previousHook_ = KSSY::KSSetApplicationPropertiesHook(TestHook);
    hookAnswer = 2;
    hookDefaults = nullptr;
    hookCalls = 0;
    panicMode_ = KSGetPanicMode();
    traceEnabled_ = KSIsTraceEnabled();
    platform::os::SetSystemLocaleNameOverride("ja_JP.UTF-8");
    previousDirectory_ = std::filesystem::current_path();
    folder = std::filesystem::temp_directory_path() /
             ("morvath_runtime_" + std::to_string(reinterpret_cast<uintptr_t>(this)) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder / "work");
    std::filesystem::current_path(folder / "work");
  }

  void TearDown() override {
    Shutdown();
    std::filesystem::current_path(previousDirectory_);
    std::filesystem::remove_all(folder);
    KSSY::KSSetApplicationPropertiesHook(previousHook_);
    hookDefaults = nullptr;
    KSSetPanicMode(panicMode_);
    KSSetTraceEnabled(traceEnabled_);
    KSLoggingEnabled.store(false);
    platform::os::SetSystemLocaleNameOverride(nullptr);
    KSSY::KSGetRecordingFileSystem()->Reset();
    table->Clear();
  }

  // Writes a file in the working directory (or below it).
  void WriteFile(const std::string& name, const std::string& text) {
    std::ofstream out(folder / "work" / name, std::ios::binary);
    out << text;
  }

  void Start(std::vector<std::u16string> arguments = {}) {
    arguments.insert(arguments.begin(), u"/opt/game/game.bin");
    std::vector<const char16_t*> pointers;
    for (const std::u16string& argument : arguments)
      pointers.push_back(argument.c_str());
    RunOnHelperThread([&] { KSStartRuntime(static_cast<int32_t>(pointers.size()), pointers.data()); });
  }

  void Shutdown() {
    RunOnHelperThread([] { KSShutdownRuntime(); });
  }

  std::u16string Value(const char16_t* key) {
    const KSTX::KSWString* value = table->Find(key);
    return value ? std::u16string(value->data(), value->size()) : u"(absent)";
  }

  KSSY::KSRuntimeImpl* runtime = nullptr;
  KSSY::KSPropertyTable* table = nullptr;
  std::filesystem::path folder;

private:
  KSSY::KSApplicationPropertiesHook previousHook_ = nullptr;
  int32_t panicMode_ = 0;
  bool traceEnabled_ = true;
  std::filesystem::path previousDirectory_;
};
