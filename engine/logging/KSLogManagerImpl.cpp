// Implements KSLogManagerImpl, declared in KSLogManagerImpl.h.
#include "engine/logging/KSLogManagerImpl.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "engine/io/fs/KSFileSystem.h"
#include "engine/kernel/heap/KSHeapManager.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/logging/KSCategoryRepository.h"
#include "engine/logging/KSHierarchy.h"
#include "engine/logging/KSLogEvent.h"
#include "engine/logging/strategy/KSBackgroundStrategy.h"
#include "engine/logging/strategy/KSLoggingStrategy.h"
#include "engine/runtime/reflection/KSAbstractInvokeContext.h"
#include "engine/runtime/KSPanic.h"
#include "engine/runtime/KSRuntime.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

namespace KSLG {

namespace {

alignas(KSLogManagerImpl) unsigned char g_storage[sizeof(KSLogManagerImpl)];
std::atomic<KSLogManagerImpl*> g_instance{nullptr};

// Creates an instance of the named registered class when it is, or derives
// from, Base; anything else made by the name is destroyed again.
template <class Base> Base* CreateByName(const char* className, KSKR::KSAllocator* allocator) {
  if (!className) return nullptr;
  KSRF::KSRuntimeClass* runtimeClass = KSRF::KSRuntimeClass::FindByName(className);
  if (!runtimeClass) return nullptr;
  KSRF::KSRuntimeConstructionContext context(allocator);
  KSRF::KSTypedArg made = runtimeClass->CreateInstance(&context);
  if (!made.object) return nullptr;
  if (Base* object = KSRF::KSRuntimeClassImpl<Base>::DynamicCast(made)) return object;
  made.runtimeClass->DestroyInstance(made, nullptr);
  return nullptr;
}

template <class T> void DestroyOwned(T* object) {
  if (!object) return;
  KSDeleteObject(object);
}

} // namespace

KSLogManager* KSLogManager::GetInstance() {
  KSLogManagerImpl* instance = g_instance.load(std::memory_order_acquire);
  if (instance) return instance;
  KSKR::KSScopedLock creation(KSGetSingletonCreationMutex(), KSKR::KS_INFINITE);
  instance = g_instance.load(std::memory_order_acquire);
  if (!instance) {
    instance = new (g_storage) KSLogManagerImpl();
    g_instance.store(instance, std::memory_order_release);
  }
  return instance;
}

void KSLogManagerImpl::DestroyInstance() {
  KSKR::KSScopedLock creation(KSGetSingletonCreationMutex(), KSKR::KS_INFINITE);
  KSLogManagerImpl* instance = g_instance.load(std::memory_order_acquire);
  if (!instance) return;
  instance->~KSLogManagerImpl();
  g_instance.store(nullptr, std::memory_order_release);
}

KSLogManagerImpl::~KSLogManagerImpl() {
  RunFinalization();
  DestroyHeap(messageHeap_);
  DestroyHeap(loggingHeap_);
}

void KSLogManagerImpl::SetFlag(uint8_t flag, bool on) {
  KSKR::KSScopedLock state(stateLock_);
  if (on)
    flags_.fetch_or(flag, std::memory_order_acq_rel);
  else
    flags_.fetch_and(static_cast<uint8_t>(~flag), std::memory_order_acq_rel);
}

bool KSLogManagerImpl::SetAllocator(KSKR::KSAllocator* allocator) {
  if (!IsEnabled() || (Flags() & kInitialized)) return false;
  baseAllocator_.store(allocator, std::memory_order_release);
  return true;
}

KSKR::KSAllocator* KSLogManagerImpl::GetAllocator() {
  return IsEnabled() ? baseAllocator_.load(std::memory_order_acquire) : nullptr;
}

KSKR::KSAllocator* KSLogManagerImpl::GetLoggingAllocator() {
  if (!IsEnabled() || (Flags() & kFinalizing)) return nullptr;
  if (!loggingAllocator_.load(std::memory_order_acquire) && !(Flags() & kInitialized)) {
    KSKR::KSScopedLock lifecycle(lifecycleLock_);
    RunInitialization(nullptr);
  }
  return loggingAllocator_.load(std::memory_order_acquire);
}

KSKR::KSAllocator* KSLogManagerImpl::GetMessageAllocator() {
  if (!IsEnabled() || (Flags() & kFinalizing)) return nullptr;
  if (KSKR::KSAllocator* given = messageAllocator_.load(std::memory_order_acquire)) return given;
  if (KSKR::KSAllocator* heap = messageHeapAllocator_.load(std::memory_order_acquire)) return heap;
  return baseAllocator_.load(std::memory_order_acquire);
}

void KSLogManagerImpl::Flush() {
  if (!IsEnabled() || !(Flags() & kInitialized)) return;
  if (KSLoggingStrategy* strategy = strategy_.load(std::memory_order_acquire)) strategy->Flush();
}

void KSLogManagerImpl::Finalize() {
  if (!IsEnabled()) return;
  RunFinalization();
}

bool KSLogManagerImpl::Initialize(const KSLogManagerSettings* settings) {
  if (!IsEnabled() || (Flags() & kFinalizing)) return false;
  RunFinalization();
  {
    KSKR::KSScopedLock lifecycle(lifecycleLock_);
    RunInitialization(settings);
  }
  if (!(Flags() & kInitialized)) RunFinalization();
  return (Flags() & kInitialized) != 0;
}

void KSLogManagerImpl::GetSettings(KSLogManagerSettings* settings) {
  if (!settings || !IsEnabled() || (Flags() & kFinalizing)) return;
  if (!(Flags() & kInitialized)) {
    KSKR::KSScopedLock lifecycle(lifecycleLock_);
    RunInitialization(nullptr);
  }
  KSCategoryRepository* repository = repository_.load(std::memory_order_acquire);
  KSLoggingStrategy* strategy = strategy_.load(std::memory_order_acquire);
  settings->allocator = baseAllocator_.load(std::memory_order_acquire);
  settings->repositoryClassName = repository ? repository->GetRuntimeClass()->GetName() : nullptr;
  settings->strategyClassName = strategy ? strategy->GetRuntimeClass()->GetName() : nullptr;
  settings->bufferSize = bufferSize_;
  settings->messageHeapSize = messageHeapSize_.load(std::memory_order_acquire);
  settings->heapSize = heapSize_.load(std::memory_order_acquire);
  settings->messageAllocator = messageAllocator_.load(std::memory_order_acquire);
}

bool KSLogManagerImpl::SetHeapSize(uint32_t size) {
  if (!IsEnabled() || (Flags() & kInitialized)) return false;
  heapSize_.store(size, std::memory_order_release);
  return true;
}

bool KSLogManagerImpl::SetMessageHeapSize(uint32_t size) {
  if (!IsEnabled() || (Flags() & kInitialized)) return false;
  messageHeapSize_.store(size, std::memory_order_release);
  return true;
}

KSCategoryRepository* KSLogManagerImpl::GetCategoryRepository() {
  if (!IsEnabled() || (Flags() & kFinalizing)) return nullptr;
  if (!(Flags() & kInitialized)) {
    KSKR::KSScopedLock lifecycle(lifecycleLock_);
    RunInitialization(nullptr);
  }
  return repository_.load(std::memory_order_acquire);
}

KSLoggingStrategy* KSLogManagerImpl::GetLoggingStrategy() {
  if (!IsEnabled() || (Flags() & kFinalizing)) return nullptr;
  if (!(Flags() & kInitialized)) {
    KSKR::KSScopedLock lifecycle(lifecycleLock_);
    RunInitialization(nullptr);
  }
  return strategy_.load(std::memory_order_acquire);
}

void KSLogManagerImpl::Log(KSLogEvent* event) {
  if (!event) return;
  KSLoggingStrategy* strategy = strategy_.load(std::memory_order_acquire);
  // Without a strategy nobody would ever free the event.
  if (!strategy) {
    KSDestroyLogEvent(event);
    return;
  }
  strategy->Log(event);
}

KSLogMutex* KSLogManagerImpl::GetOutputMutex() {
  if (!outputLock_.IsCreated())
    KS_PANIC("Source/KSLogManagerImpl", 669,
             "【Core::Logging】同期オブジェクトの取得に失敗しました。 "
             "同期オブジェクトの初期化に失敗している可能性があります。");
  return &outputLock_;
}

// The runtime runs its shutdown list from the last entry to the first. The
// file system joins that list at its first use; making sure it is up before
// the manager joins puts the manager's finalisation (which closes log files)
// ahead of the file system's.
void KSLogManagerImpl::RegisterShutdown() {
  if (shutdownRegistered_) return;
  shutdownRegistered_ = true;
  KSIO::KSFileSystem::Initialize();
  KSSY::KSRuntime::GetInstance()->AddExitFunction(&KSLogManagerImpl::DestroyInstance, KSSY::KS_EXIT_KIND_SECOND);
}

KSLogManagerImpl::Heap* KSLogManagerImpl::CreateHeap(unsigned char* storage, KSKR::KSAllocator* parent, uint32_t size) {
  if (!parent) return nullptr;
  void* area = parent->Allocate(size);
  if (!area) return nullptr;
  Heap* heap = new (storage) Heap();
  if (!heap->Initialize(area, size, 0)) {
    heap->~Heap();
    parent->Free(area);
    return nullptr;
  }
  return heap;
}

void KSLogManagerImpl::DestroyHeap(Heap*& heap) {
  if (!heap) return;
  void* area = heap->GetArea();
  KSKR::KSAllocator* parent = heap == messageHeap_ ? loggingAllocator_.load(std::memory_order_acquire)
                                                   : baseAllocator_.load(std::memory_order_acquire);
  if (heap->Finalize() && area && parent) parent->Free(area);
  heap->~Heap();
  heap = nullptr;
}

void KSLogManagerImpl::RunInitialization(const KSLogManagerSettings* settings) {
  if (Flags() & kInitialized) return;
  RegisterShutdown();

  KSKR::KSAllocator* base = settings && settings->allocator ? settings->allocator : KSGetRuntimeHeapAllocator();
  baseAllocator_.store(base, std::memory_order_release);
  if (!loggingAllocator_.load(std::memory_order_acquire)) loggingAllocator_.store(base, std::memory_order_release);

  const uint32_t heapSize = settings ? settings->heapSize : kDefaultHeapSize;
  heapSize_.store(heapSize, std::memory_order_release);
  if (heapSize != 0) {
    loggingHeap_ = CreateHeap(loggingHeapStorage_, base, heapSize);
    // A heap that could not be made leaves the base allocator in use.
    loggingAllocator_.store(loggingHeap_ ? loggingHeap_->GetAllocator() : base, std::memory_order_release);
  }

  KSKR::KSAllocator* given = settings ? settings->messageAllocator : nullptr;
  messageAllocator_.store(given, std::memory_order_release);
  if (!given && heapSize != 0) {
    const uint32_t requested = settings ? settings->messageHeapSize : 0;
    const uint32_t messageHeapSize = std::max(requested, kMinimumMessageHeapSize);
    messageHeapSize_.store(messageHeapSize, std::memory_order_release);
    messageHeap_ = CreateHeap(messageHeapStorage_, loggingAllocator_.load(std::memory_order_acquire), messageHeapSize);
    messageHeapAllocator_.store(messageHeap_ ? messageHeap_->GetAllocator() : nullptr, std::memory_order_release);
  }

  const uint8_t requestedBuffer = settings ? settings->bufferSize : 0;
  bufferSize_ = std::max(requestedBuffer, kMinimumBufferSize);
  if (KSLoggingStrategy* strategy = strategy_.load(std::memory_order_acquire))
    bufferSize_ = static_cast<uint8_t>(strategy->SetBufferSize(bufferSize_));

  CreateRepository(settings);
  if (repository_.load(std::memory_order_acquire)) CreateStrategy(settings);
  SetFlag(kInitialized, true);
}

void KSLogManagerImpl::CreateRepository(const KSLogManagerSettings* settings) {
  if (KSCategoryRepository* previous = repository_.load(std::memory_order_acquire)) previous->CloseAppenders();
  DestroyRepository();
  KSKR::KSAllocator* allocator = loggingAllocator_.load(std::memory_order_acquire);
  KSCategoryRepository* repository =
      CreateByName<KSCategoryRepository>(settings ? settings->repositoryClassName : nullptr, allocator);
  if (!repository) repository = KSNewObject<KSHierarchy>(allocator);
  repository_.store(repository, std::memory_order_release);
}

void KSLogManagerImpl::CreateStrategy(const KSLogManagerSettings* settings) {
  DestroyStrategy();
  KSKR::KSAllocator* allocator = loggingAllocator_.load(std::memory_order_acquire);
  KSLoggingStrategy* strategy =
      CreateByName<KSLoggingStrategy>(settings ? settings->strategyClassName : nullptr, allocator);
  if (!strategy) strategy = KSNewObject<Strategy::KSBackgroundStrategy>(allocator);
  if (!strategy) return;
  strategy->SetBufferSize(bufferSize_);
  if (KSCategoryRepository* repository = repository_.load(std::memory_order_acquire))
    strategy->SetRepository(repository);
  strategy_.store(strategy, std::memory_order_release);
}

void KSLogManagerImpl::DestroyRepository() {
  KSCategoryRepository* repository = repository_.load(std::memory_order_acquire);
  if (!repository) return;
  repository_.store(nullptr, std::memory_order_release);
  DestroyOwned(repository);
}

void KSLogManagerImpl::DestroyStrategy() {
  KSLoggingStrategy* strategy = strategy_.load(std::memory_order_acquire);
  if (!strategy) return;
  // The strategy delivers what it still holds while it is destroyed, so it
  // stays reachable until it is gone.
  DestroyOwned(strategy);
  strategy_.store(nullptr, std::memory_order_release);
}

void KSLogManagerImpl::RunFinalization() {
  if (Flags() & kInitialized)
    if (KSLoggingStrategy* strategy = strategy_.load(std::memory_order_acquire)) strategy->Flush();
  KSKR::KSScopedLock lifecycle(lifecycleLock_);
  SetFlag(kFinalizing, true);
  if (KSCategoryRepository* repository = repository_.load(std::memory_order_acquire)) repository->CloseAppenders();
  DestroyStrategy();
  DestroyRepository();

  HeapLeftovers leftovers;
  if (messageHeap_) {
    leftovers.messageHeap = true;
    leftovers.messageBlocks = messageHeap_->GetAllocatedBlockCount();
  }
  if (loggingHeap_) {
    leftovers.loggingHeap = true;
    leftovers.loggingBlocks = loggingHeap_->GetAllocatedBlockCount();
  }
  if (leftovers.messageHeap || leftovers.loggingHeap) leftovers_ = leftovers;
  messageHeapAllocator_.store(nullptr, std::memory_order_release);
  DestroyHeap(messageHeap_);
  DestroyHeap(loggingHeap_);

  heapSize_.store(0, std::memory_order_release);
  messageHeapSize_.store(0, std::memory_order_release);
  bufferSize_ = 0;
  loggingAllocator_.store(nullptr, std::memory_order_release);
  messageAllocator_.store(nullptr, std::memory_order_release);
  SetFlag(kInitialized, false);
  SetFlag(kFinalizing, false);
  KSAdvanceLogConfigGeneration();
}

} // namespace KSLG
