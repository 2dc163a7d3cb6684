#pragma once
#include <atomic>
#include <cstdint>

#include "engine/kernel/heap/KSDefaultHeapStrategy.h"
#include "engine/kernel/heap/KSDynamicHeap.h"
#include "engine/kernel/heap/KSRegularHeap.h"
#include "engine/logging/KSLogManager.h"

namespace KSLG {

class KSLogManagerImpl final : public KSLogManager {
public:
  using Heap = KSKR::KSDynamicHeap<KSKR::KSDefaultHeapStrategy<KSKR::KSRegularHeap, KSKR::KSMultiThreadingPolicy>>;

  static constexpr uint32_t kDefaultHeapSize = 0x20000;
  static constexpr uint32_t kMinimumMessageHeapSize = 0x10400;
  static constexpr uint8_t kMinimumBufferSize = 64;

  KSLogManagerImpl() = default;
  ~KSLogManagerImpl() override;

  bool SetAllocator(KSKR::KSAllocator* allocator) override;
  KSKR::KSAllocator* GetAllocator() override;
  KSKR::KSAllocator* GetLoggingAllocator() override;
  KSKR::KSAllocator* GetMessageAllocator() override;
  void Flush() override;
  void Finalize() override;
  bool Initialize(const KSLogManagerSettings* settings) override;
  void GetSettings(KSLogManagerSettings* settings) override;
  uint32_t GetHeapSize() override { return heapSize_.load(std::memory_order_acquire); }
  bool SetHeapSize(uint32_t size) override;
  uint32_t GetMessageHeapSize() override { return messageHeapSize_.load(std::memory_order_acquire); }
  bool SetMessageHeapSize(uint32_t size) override;
  KSCategoryRepository* GetCategoryRepository() override;
  KSLoggingStrategy* GetLoggingStrategy() override;
  void Log(KSLogEvent* event) override;
  KSLogMutex* GetOutputMutex() override;

  // Blocks still held by the two heaps just before the last teardown: the
  // logging heap's count includes the message heap's own block. Lets tests
  // see that finalisation left nothing behind inside the private heaps.
  struct HeapLeftovers {
    uint64_t loggingBlocks = 0;
    uint64_t messageBlocks = 0;
    bool loggingHeap = false;
    bool messageHeap = false;
  };
  HeapLeftovers GetLastHeapLeftovers() const { return leftovers_; }
  // The heaps' allocators while they exist (null otherwise).
  KSKR::KSAllocator* GetLoggingHeapAllocator() { return loggingHeap_ ? loggingHeap_->GetAllocator() : nullptr; }
  KSKR::KSAllocator* GetMessageHeapAllocator() { return messageHeap_ ? messageHeap_->GetAllocator() : nullptr; }
  uint8_t GetBufferSize() const { return bufferSize_; }

  // The runtime's shutdown callback.
  static void DestroyInstance();

private:
  static constexpr uint8_t kInitialized = 0x1;
  static constexpr uint8_t kFinalizing = 0x2;

  bool IsEnabled() const { return KSLoggingEnabled.load(std::memory_order_acquire); }
  uint8_t Flags() const { return flags_.load(std::memory_order_acquire); }
  void SetFlag(uint8_t flag, bool on);
  void RunInitialization(const KSLogManagerSettings* settings);
  void RunFinalization();
  void CreateRepository(const KSLogManagerSettings* settings);
  void CreateStrategy(const KSLogManagerSettings* settings);
  void DestroyRepository();
  void DestroyStrategy();
  void RegisterShutdown();
  Heap* CreateHeap(unsigned char* storage, KSKR::KSAllocator* parent, uint32_t size);
  void DestroyHeap(Heap*& heap);

  std::atomic<KSLoggingStrategy*> strategy_{nullptr};
  std::atomic<KSCategoryRepository*> repository_{nullptr};
  std::atomic<KSKR::KSAllocator*> loggingAllocator_{nullptr};
  std::atomic<KSKR::KSAllocator*> baseAllocator_{nullptr};
  std::atomic<uint32_t> heapSize_{0};
  std::atomic<uint32_t> messageHeapSize_{0};
  uint8_t bufferSize_ = 0;
  KSLogMutex stateLock_;
  KSLogMutex lifecycleLock_;
  std::atomic<uint8_t> flags_{0};
  Heap* loggingHeap_ = nullptr;
  Heap* messageHeap_ = nullptr;
  alignas(Heap) unsigned char loggingHeapStorage_[sizeof(Heap)];
  alignas(Heap) unsigned char messageHeapStorage_[sizeof(Heap)];
  std::atomic<KSKR::KSAllocator*> messageAllocator_{nullptr};
  std::atomic<KSKR::KSAllocator*> messageHeapAllocator_{nullptr};
  KSLogMutex outputLock_;
  HeapLeftovers leftovers_;
  bool shutdownRegistered_ = false;
};

} // namespace KSLG
