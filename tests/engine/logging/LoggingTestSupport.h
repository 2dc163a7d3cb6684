#pragma once
// Shared pieces of the logging tests: a fixture that switches logging on and
// brings the manager up with a chosen strategy, appenders and writers that
// record what reaches them, a fixed clock, a capture of the debugger output
// and events built by hand.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/runtime/stream/KSWriter.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/thread/KSThread.h"
#include "engine/logging/KSCategory.h"
#include "engine/logging/KSCategoryRepository.h"
#include "engine/logging/KSHierarchy.h"
#include "engine/logging/KSLogEvent.h"
#include "engine/logging/KSLogHandle.h"
#include "engine/logging/KSLogManager.h"
#include "engine/logging/KSLogManagerImpl.h"
#include "engine/logging/appender/KSAppender.h"
#include "engine/logging/layout/KSLayout.h"
#include "platform/os/debug/Debug.h"

namespace logtest {

inline KSLG::KSLogManagerImpl* Manager() {
  return static_cast<KSLG::KSLogManagerImpl*>(KSLG::KSLogManager::GetInstance());
}

inline std::u16string Str(const KSTX::KSWString& text) { return std::u16string(text.data(), text.size()); }

// UTF-16 text as the bytes a UTF-16 writer stores.
inline std::string Utf16Bytes(std::u16string_view text) {
  std::string bytes(text.size() * 2, '\0');
  std::memcpy(bytes.data(), text.data(), bytes.size());
  return bytes;
}

// A writer that keeps every byte, or at most `limit` bytes in all.
class CaptureWriter : public KSIO::KSWriter {
public:
  explicit CaptureWriter(size_t limit = SIZE_MAX) : limit_(limit) {}
  uint64_t WriteBytes(const void* data, uint64_t size) override {
    const uint64_t room = limit_ - bytes.size();
    const uint64_t taken = size < room ? size : room;
    bytes.append(static_cast<const char*>(data), taken);
    ++writes;
    return taken;
  }
  void Flush() override { ++flushes; }
  void Close() override {}
  bool IsOpen() override { return true; }

  std::string bytes;
  int32_t writes = 0;
  int32_t flushes = 0;

private:
  size_t limit_;
};

struct Record {
  std::u16string message;
  std::u16string eventCategory;
  std::u16string category;
  KSLG::KSLogLevel level;
  uint32_t threadId;
};

inline Record RecordOf(const KSLG::KSLogEvent& event) {
  return {Str(event.message), Str(event.eventCategory), event.category ? Str(event.category->GetName()) : u"<none>",
          event.level, KSKR::KSThread::GetCurrentThreadId()};
}

// Thread-safe list of what arrived, with a wait for a count.
class Records {
public:
  void Add(Record record) {
    std::lock_guard<std::mutex> lock(mutex_);
    records_.push_back(std::move(record));
    changed_.notify_all();
  }
  std::vector<Record> Get() {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_;
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_.size();
  }
  // Generous: only a hang makes it run out.
  bool WaitFor(size_t count, std::chrono::seconds limit = std::chrono::seconds(60)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return records_.size() >= count; });
  }
  std::vector<std::u16string> Messages() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::u16string> messages;
    for (const Record& record : records_)
      messages.push_back(record.message);
    return messages;
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Record> records_;
};

// Records every event and the text its layout makes of it.
class MemoryAppender : public KSLG::KSAppender {
public:
  explicit MemoryAppender(const char16_t* name) : KSLG::KSAppender(name, nullptr, nullptr) {}
  void DoAppend(const KSLG::KSLogEvent& event) override {
    if (onAppend) onAppend(event);
    records.Add(RecordOf(event));
    if (layout_) layout_->Format(event, text);
  }
  bool Activate(KSKR::KSAllocator*) override { return accept; }

  Records records;
  CaptureWriter text;
  bool accept = true;
  std::function<void(const KSLG::KSLogEvent&)> onAppend;
};

// Made on the logging allocator and handed to the repository, which owns it.
inline MemoryAppender* AddMemoryAppender(const char16_t* name, const char16_t* category) {
  KSLG::KSCategoryRepository* repository = Manager()->GetCategoryRepository();
  MemoryAppender* appender = KSNewObject<MemoryAppender>(Manager()->GetLoggingAllocator(), name);
  EXPECT_TRUE(repository->AddAppender(appender));
  if (category) repository->CreateCategory(category)->AddAppender(appender);
  return appender;
}

// Collects the debugger output pieces (UTF-8) while it lives.
class DebugCapture {
public:
  DebugCapture() { platform::os::SetDebugOutputSink(&Sink, this); }
  ~DebugCapture() { platform::os::SetDebugOutputSink(nullptr, nullptr); }
  DebugCapture(const DebugCapture&) = delete;
  DebugCapture& operator=(const DebugCapture&) = delete;

  std::vector<std::string> Pieces() {
    std::lock_guard<std::mutex> lock(mutex_);
    return pieces_;
  }

private:
  static void Sink(const char* text, void* context) {
    DebugCapture* self = static_cast<DebugCapture*>(context);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->pieces_.emplace_back(text);
  }
  std::mutex mutex_;
  std::vector<std::string> pieces_;
};

// Switches logging on for the test and brings the manager up with the named
// strategy (the foreground one by default, so deliveries finish before Log
// returns); finalises and switches off again afterwards.
class LoggingTest : public ::testing::Test {
protected:
  virtual const char* StrategyName() const { return "KSForegroundStrategy"; }
  virtual void Configure(KSLG::KSLogManagerSettings&) const {}

  void SetUp() override {
    KSLG::KSLoggingEnabled.store(true);
    KSLG::KSLogManagerSettings settings;
    settings.strategyClassName = StrategyName();
    settings.heapSize = 0x20000;
    Configure(settings);
    ASSERT_TRUE(Manager()->Initialize(&settings));
    repository = Manager()->GetCategoryRepository();
    ASSERT_NE(repository, nullptr);
  }

  void TearDown() override {
    Manager()->Finalize();
    KSLG::KSLoggingEnabled.store(false);
  }

  KSLG::KSCategoryRepository* repository = nullptr;
  // The root's console appender writes here instead of to stderr.
  DebugCapture debug;
};

// A clock stopped at 2024-03-05 07:08:09.
inline void FixedClock(KSDateTime& out) {
  out = KSDateTime();
  out.Set(2024, 3, 5, 7, 8, 9, 0, false);
}

class ScopedClock {
public:
  explicit ScopedClock(KSLG::KSLogClock clock = FixedClock) : previous_(KSLG::KSSetLogClock(clock)) {}
  ~ScopedClock() { KSLG::KSSetLogClock(previous_); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

private:
  KSLG::KSLogClock previous_;
};

// An event built by hand on the message allocator, as a handle builds one.
inline KSLG::KSLogEvent* MakeTestEvent(const char16_t* message, KSLG::KSCategory* category = nullptr,
                                       KSLG::KSLogLevel level = KSLG::KS_LOG_LEVEL_ERROR,
                                       const char16_t* name = u"test") {
  void* record = KSAllocateFrom(sizeof(KSLG::KSLogEvent), 8, Manager()->GetMessageAllocator());
  const KSFormatDetail::Argument arguments[1] = {KSFormatDetail::MakeArgument(message)};
  return KSLG::detail::InitLogEventRecorded(record, level, category, name, u"%s", arguments, 1);
}

} // namespace logtest
