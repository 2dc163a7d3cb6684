// The memory debugger's configuration, shared heap and report channel.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/kernel/debug/KSDebugHeap.h"
#include "engine/kernel/debug/KSDebuggerSwitches.h"
#include "engine/kernel/debug/KSMemoryDebugger.h"
#include "platform/os/thread/Thread.h"
#include "tests/engine/kernel/debug/DebuggerTestHooks.h"
#include "tests/support/HeapTestTools.h"
#include "tests/support/ScopedPanicMode.h"

namespace memory_debugger_test {

namespace {

using debugger_test::MessageLog;
using debugger_test::ScopedMemorySource;

constexpr const char* kExhausted =
    "メモリデバッガ用のヒープが枯渇しました。\n"
    "以降のメモリ監視動作は保障されないため、メモリデバッガによるメッセージの出力を停止します。\n";

class MemoryDebuggerTest : public ::testing::Test {
protected:
  void SetUp() override { debugger_test::ResetDebuggerState(); }
  void TearDown() override { debugger_test::ResetDebuggerState(); }
};

// A configuration over a buffer of the test, recording what it gets back.
struct BufferSource {
  explicit BufferSource(size_t bytes) : buffer(bytes), size(bytes) {}
  ScopedMemorySource Install() {
    return ScopedMemorySource([this](KSKR::KSMemoryDebuggerMemorySource* source) {
      source->reserved = 7;
      source->memorySize = size;
      source->memoryBlock = buffer.At(0);
      source->userData = this;
      source->reportCallback = nullptr;
      source->releaseCallback = &BufferSource::Released;
    });
  }
  static void Released(void* block) { released.push_back(block); }

  heap_test::Buffer buffer;
  size_t size;
  static inline std::vector<void*> released;
};

TEST_F(MemoryDebuggerTest, DefaultConfigurationIsRefusedWhileEveryDebuggerIsOff) {
  EXPECT_EQ(PanicMessageOf([] { KSAcquireMemoryDebuggerHeap(); }),
            "Logical error. Default memory debugger configuration called while it is disabled.");
  EXPECT_FALSE(KSIsMemoryDebuggerHeapConfigured());
  EXPECT_EQ(PanicMessageOf([] { KSGetMemoryDebugger(); }),
            "Logical error. Default memory debugger configuration called while it is disabled.");
  EXPECT_EQ(KSPeekMemoryDebugger(), nullptr);
}

TEST_F(MemoryDebuggerTest, DefaultConfigurationIsAllowedByEitherDebugger) {
  struct Case {
    bool memoryEnabled;
    bool threadEnabled;
    bool shared;
    bool allowed;
  };
  const Case cases[] = {
      {true, false, true, true},   {true, false, false, true},  {false, true, true, true},
      {false, true, false, false}, {false, false, true, false},
  };
  for (const Case& c : cases) {
    debugger_test::ResetDebuggerState();
    KSSetMemoryDebuggerEnabled(c.memoryEnabled);
    KSSetThreadDebuggerEnabled(c.threadEnabled);
    KSSetDebuggerHeapShared(c.shared);
    KSKR::KSMemoryDebuggerMemorySource source{};
    const std::string panic = PanicMessageOf([&] { KSDefaultMemoryDebuggerMemorySource(&source); });
    EXPECT_EQ(panic.empty(), c.allowed) << c.memoryEnabled << c.threadEnabled << c.shared;
    if (c.allowed) {
      EXPECT_EQ(source.memorySize, 0u);
      EXPECT_EQ(source.memoryBlock, nullptr);
      ASSERT_NE(source.releaseCallback, nullptr);
      ASSERT_NE(source.reportCallback, nullptr);
      source.releaseCallback(nullptr);
      source.reportCallback(nullptr, "ignored");
    }
  }
}

TEST_F(MemoryDebuggerTest, DefaultConfigurationPutsTheHeapOnTheRuntimeHeap) {
  KSSetMemoryDebuggerEnabled(true);
  KSKR::KSDebugHeap* heap = KSAcquireMemoryDebuggerHeap();
  ASSERT_EQ(heap, KSGetMemoryDebuggerHeap());
  EXPECT_TRUE(heap->IsUsingRuntimeHeap());
  EXPECT_EQ(heap->GetTotalSize(), ~size_t{0});
  EXPECT_EQ(heap->GetHeapId(), 1027);
  void* block = heap->Allocate(100);
  EXPECT_NE(block, nullptr);
  heap->Free(block);
  KSReleaseMemoryDebuggerHeap();
  EXPECT_FALSE(KSIsMemoryDebuggerHeapConfigured());
}

TEST_F(MemoryDebuggerTest, TheLastReleaseFinalisesTheHeapAndHandsTheBlockBack) {
  BufferSource source(64 * 1024);
  std::memset(source.buffer.At(0), 0xAB, source.size);
  ScopedMemorySource installed = source.Install();
  BufferSource::released.clear();
  const int32_t callsBefore = debugger_test::MemorySourceCalls();

  KSKR::KSDebugHeap* heap = KSAcquireMemoryDebuggerHeap();
  EXPECT_EQ(KSAcquireMemoryDebuggerHeap(), heap);
  EXPECT_EQ(debugger_test::MemorySourceCalls() - callsBefore, 1) << "configured once";
  EXPECT_FALSE(heap->IsUsingRuntimeHeap());

  // The heap lies in the buffer, and the buffer was cleared first.
  auto* block = static_cast<uint8_t*>(heap->Allocate(256));
  ASSERT_NE(block, nullptr);
  EXPECT_GE(block, source.buffer.At(0));
  EXPECT_LT(block, source.buffer.At(source.size));
  for (size_t i = 16; i < 256; ++i)
    ASSERT_EQ(block[i], 0) << i;
  heap->Free(block);

  KSReleaseMemoryDebuggerHeap();
  EXPECT_TRUE(KSIsMemoryDebuggerHeapConfigured());
  EXPECT_TRUE(BufferSource::released.empty());

  KSReleaseMemoryDebuggerHeap();
  EXPECT_FALSE(KSIsMemoryDebuggerHeapConfigured());
  EXPECT_FALSE(heap->IsInitialized());
  ASSERT_EQ(BufferSource::released.size(), 1u);
  EXPECT_EQ(BufferSource::released[0], source.buffer.At(0));

  // The next acquire asks the application again.
  KSAcquireMemoryDebuggerHeap();
  EXPECT_EQ(debugger_test::MemorySourceCalls() - callsBefore, 2);
  KSReleaseMemoryDebuggerHeap();
}

TEST_F(MemoryDebuggerTest, AnUnbalancedReleaseDoesNothing) {
  KSReleaseMemoryDebuggerHeap();
  EXPECT_FALSE(KSIsMemoryDebuggerHeapConfigured());
  KSSetMemoryDebuggerEnabled(true);
  KSAcquireMemoryDebuggerHeap();
  KSReleaseMemoryDebuggerHeap();
  KSReleaseMemoryDebuggerHeap();
  KSAcquireMemoryDebuggerHeap();
  EXPECT_TRUE(KSIsMemoryDebuggerHeapConfigured());
  KSReleaseMemoryDebuggerHeap();
  EXPECT_FALSE(KSIsMemoryDebuggerHeapConfigured());
}

TEST_F(MemoryDebuggerTest, ASizeWithoutABlockIsRefused) {
  ScopedMemorySource installed([](KSKR::KSMemoryDebuggerMemorySource* source) {
    source->memorySize = 4096;
    source->memoryBlock = nullptr;
  });
  EXPECT_EQ(PanicMessageOf([] { KSAcquireMemoryDebuggerHeap(); }),
            "GetMemoryDebuggerMemorySource() returned NULL buffer.");
  EXPECT_FALSE(KSIsMemoryDebuggerHeapConfigured());
}

TEST_F(MemoryDebuggerTest, ABlockTooSmallForAHeapIsRefused) {
  heap_test::Buffer buffer(4096);
  ScopedMemorySource installed([&](KSKR::KSMemoryDebuggerMemorySource* source) {
    source->memorySize = 32;
    source->memoryBlock = buffer.At(0);
  });
  EXPECT_EQ(PanicMessageOf([] { KSAcquireMemoryDebuggerHeap(); }),
            "Debug heap is tried to be initialized with bad parameters.");
  EXPECT_FALSE(KSIsMemoryDebuggerHeapConfigured());
}

TEST_F(MemoryDebuggerTest, TheInstanceHoldsAReferenceOnTheHeap) {
  KSSetMemoryDebuggerEnabled(true);
  KSKR::KSMemoryDebugger* instance = KSGetMemoryDebugger();
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(KSGetMemoryDebugger(), instance);
  EXPECT_EQ(KSPeekMemoryDebugger(), instance);
  EXPECT_TRUE(KSIsMemoryDebuggerHeapConfigured());

  KSDestroyMemoryDebugger();
  EXPECT_EQ(KSPeekMemoryDebugger(), nullptr);
  EXPECT_FALSE(KSIsMemoryDebuggerHeapConfigured());
  KSDestroyMemoryDebugger();

  ASSERT_NE(KSGetMemoryDebugger(), nullptr);
  KSShutdownMemoryDebugger();
  EXPECT_EQ(KSPeekMemoryDebugger(), nullptr);
  EXPECT_FALSE(KSIsMemoryDebuggerEnabled());
  EXPECT_FALSE(KSIsMemoryDebuggerHeapConfigured());
}

TEST_F(MemoryDebuggerTest, AnErrorReportFillsTheItemsWithTheValuesAfterTheTerminator) {
  MessageLog log;
  const uint32_t thread = platform::os::CurrentThreadId();
  KSReportMemoryDebuggerError("Block overrun\n", KSKR::EI_SIZE, KSKR::EI_THREAD, KSKR::EI_END, 64,
                              reinterpret_cast<void*>(static_cast<uintptr_t>(thread)));
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0].text, "-------\nBlock overrun\nSize         : 64 bytes\nThread       : " +
                                      debugger_test::ThreadIdText(thread) + "\n");
}

TEST_F(MemoryDebuggerTest, AnErrorReportPrintsItsMessageAsText) {
  MessageLog log;
  KSReportMemoryDebuggerError("100% of %s %d\n", KSKR::EI_LINE, KSKR::EI_FILE, KSKR::EI_END, 12, "a %s file");
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0].text, "-------\n100% of %s %d\nLine         : 12\nFile         : a %s file\n");
}

TEST_F(MemoryDebuggerTest, TheBacktraceItemSkipsItsValueAndAddsNoText) {
  MessageLog log;
  KSReportMemoryDebuggerError("m\n", KSKR::EI_BACKTRACE, 999, KSKR::EI_COUNTER, KSKR::EI_END, 3);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0].text, "-------\nm\nCounter      : 3\n");
}

TEST_F(MemoryDebuggerTest, ItemCodesAreChecked) {
  MessageLog log;
  EXPECT_EQ(PanicMessageOf([] { KSReportMemoryDebuggerError("m", 42, KSKR::EI_END); }), "Invalid va parameters.");
  EXPECT_EQ(PanicMessageOf([] { KSReportMemoryDebuggerError("m", -2, KSKR::EI_END); }), "Invalid va parameters.");
  // 42 items and the terminator are one report; a 43rd item is a missing
  // terminator. Backtrace items take no value, so none need be passed.
#define KS_SIX_ITEMS 41, 0, 41, 0, 41, 0, 41, 0, 41, 0, 41, 0
#define KS_FORTY_TWO_ITEMS                                                                                             \
  KS_SIX_ITEMS, KS_SIX_ITEMS, KS_SIX_ITEMS, KS_SIX_ITEMS, KS_SIX_ITEMS, KS_SIX_ITEMS, KS_SIX_ITEMS
  EXPECT_EQ(PanicMessageOf([] { KSReportMemoryDebuggerError("m", KS_FORTY_TWO_ITEMS, KSKR::EI_END); }), "");
  EXPECT_EQ(PanicMessageOf([] { KSReportMemoryDebuggerError("m", KS_FORTY_TWO_ITEMS, 41, 0, KSKR::EI_END); }),
            "NItem limit exceeded. Forgot EI_END terminator?");
#undef KS_FORTY_TWO_ITEMS
#undef KS_SIX_ITEMS
  EXPECT_EQ(log.messages.size(), 1u);
}

TEST_F(MemoryDebuggerTest, ReadyMadeReportsNameTheThread) {
  MessageLog log;
  const std::string thread = debugger_test::ThreadIdText(platform::os::CurrentThreadId());
  KSReportNormalNewUsed();
  KSReportArrayAlignError("Game/Actor.cpp", 77);
  KSReportArrayAlignError(nullptr, 1);
  ASSERT_EQ(log.messages.size(), 3u);
  EXPECT_EQ(log.messages[0].text, "Normal new operator used\nThread : " + thread + "\n");
  EXPECT_EQ(log.messages[1].text, "Align err : can't specify align to array\nThread : " + thread +
                                      "\nFile   : Game/Actor.cpp\nLine   : 77\n");
  EXPECT_EQ(log.messages[2].text,
            "Align err : can't specify align to array\nThread : " + thread + "\nFile   : <NULL>\nLine   : 1\n");
}

TEST_F(MemoryDebuggerTest, ReportsAreCutAt1023Characters) {
  MessageLog log;
  const std::string longText(3000, 'x');
  KSReportMemoryDebuggerMessage("%s", longText.c_str());
  KSReportMemoryDebuggerMessageLocal("%s", longText.c_str());
  KSReportMemoryDebuggerError(longText.c_str(), KSKR::EI_LINE, KSKR::EI_END, 5);
  ASSERT_EQ(log.messages.size(), 3u);
  EXPECT_EQ(log.messages[0].text, longText.substr(0, 1023));
  EXPECT_EQ(log.messages[1].text, longText.substr(0, 1023));
  EXPECT_EQ(log.messages[2].text, "-------\n" + longText.substr(0, 1015));
}

TEST_F(MemoryDebuggerTest, HeapReportsBorrowABlockAndGiveItBack) {
  BufferSource source(64 * 1024);
  ScopedMemorySource installed = source.Install();
  KSKR::KSDebugHeap* heap = KSAcquireMemoryDebuggerHeap();
  MessageLog log;
  std::vector<size_t> countsDuringDelivery;
  log.onMessage = [&](const char*) { countsDuringDelivery.push_back(heap->GetAllocatedBlockCount()); };

  KSReportMemoryDebuggerMessage("value %d", 5);
  KSReportMemoryDebuggerMessageLocal("value %d", 6);
  ASSERT_EQ(log.messages.size(), 2u);
  EXPECT_EQ(log.messages[0].text, "value 5");
  EXPECT_EQ(log.messages[1].text, "value 6");
  EXPECT_EQ(countsDuringDelivery, (std::vector<size_t>{1, 0}));
  EXPECT_EQ(heap->GetAllocatedBlockCount(), 0u);
  KSReleaseMemoryDebuggerHeap();
}

TEST_F(MemoryDebuggerTest, AReportWhenTheHeapIsExhaustedSwitchesOutputOff) {
  BufferSource source(64 * 1024);
  ScopedMemorySource installed = source.Install();
  KSKR::KSDebugHeap* heap = KSAcquireMemoryDebuggerHeap();
  MessageLog log;
  heap->SetAllocationsOff();
  KSReportMemoryDebuggerMessage("lost %d", 1);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0].text, kExhausted);
  EXPECT_FALSE(KSIsMemoryDebuggerOutputEnabled());

  heap->SetAllocationsOn();
  KSReportMemoryDebuggerMessage("dropped");
  KSReportMemoryDebuggerMessageLocal("dropped");
  KSReportMemoryDebuggerEvent("dropped", 1, 2);
  KSReportMemoryDebuggerHeapExhausted();
  EXPECT_EQ(log.messages.size(), 1u);

  KSSetMemoryDebuggerOutputEnabled(true);
  KSReportMemoryDebuggerMessage("back");
  ASSERT_EQ(log.messages.size(), 2u);
  EXPECT_EQ(log.messages[1].text, "back");
  KSReleaseMemoryDebuggerHeap();
}

TEST_F(MemoryDebuggerTest, ReportsBeforeConfigurationLeaveOutputOn) {
  MessageLog log;
  KSReportMemoryDebuggerMessage("early %d", 1);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0].text, "early 1");
  EXPECT_TRUE(KSIsMemoryDebuggerOutputEnabled());
}

TEST_F(MemoryDebuggerTest, EventsPassTheirTextAndValuesUnformatted) {
  MessageLog log;
  KSReportMemoryDebuggerEvent("event %s %n", 11, 22);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0].text, "event %s %n");
  EXPECT_EQ(log.messages[0].first, 11u);
  EXPECT_EQ(log.messages[0].second, 22u);
}

TEST_F(MemoryDebuggerTest, AReportFromInsideTheCallbackIsDropped) {
  MessageLog log;
  log.onMessage = [](const char*) {
    KSReportMemoryDebuggerMessage("nested");
    KSReportMemoryDebuggerError("nested", KSKR::EI_END);
    KSReportMemoryDebuggerEvent("nested", 0, 0);
  };
  KSReportMemoryDebuggerMessage("outer");
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0].text, "outer");
}

TEST_F(MemoryDebuggerTest, ACallbackThatThrowsDoesNotSilenceLaterReports) {
  MessageLog log;
  log.onMessage = [](const char*) { throw std::runtime_error("callback failed"); };
  EXPECT_THROW(KSReportMemoryDebuggerMessageLocal("first"), std::runtime_error);
  log.onMessage = nullptr;
  KSReportMemoryDebuggerMessage("second");
  ASSERT_EQ(log.messages.size(), 2u);
  EXPECT_EQ(log.messages[1].text, "second");
}

TEST_F(MemoryDebuggerTest, NothingIsDeliveredWithoutCallbackOrWithOutputOff) {
  KSReportMemoryDebuggerMessage("nobody listens");
  MessageLog log;
  KSSetMemoryDebuggerOutputEnabled(false);
  KSReportMemoryDebuggerMessage("off");
  KSReportMemoryDebuggerEvent("off", 0, 0);
  EXPECT_TRUE(log.messages.empty());
}

} // namespace

} // namespace memory_debugger_test
