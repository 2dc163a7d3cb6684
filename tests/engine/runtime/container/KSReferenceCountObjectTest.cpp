#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/runtime/container/KSReferenceCountObject.h"
#include "engine/runtime/container/KSReferencePointer.h"
#include "tests/support/ScopedPanicMode.h"

namespace {

std::atomic<int32_t> destroyed{0};

class Shared : public KSUT::KSReferenceCountObject {
public:
  ~Shared() override { destroyed.fetch_add(1); }
  int32_t payload[8] = {};
};

Shared* MakeShared() { return KSNewObject<Shared>(KSGetRuntimeHeapAllocator()); }

TEST(KSReferenceCountObjectTest, ReferencesFromManyThreadsDestroyTheObjectOnce) {
  destroyed = 0;
  Shared* object = MakeShared();
  object->Ref();
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < 8; ++t) {
    threads.emplace_back([object] {
      for (int32_t i = 0; i < 20000; ++i) {
        object->Ref();
        object->Unref();
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(object->GetRefCount(), 1);
  EXPECT_EQ(destroyed.load(), 0);
  EXPECT_EQ(object->Unref(), 0);
  EXPECT_EQ(destroyed.load(), 1);
}

TEST(KSReferenceCountObjectTest, ReleasingAReferenceNeverTakenStops) {
  destroyed = 0;
  Shared object;
  EXPECT_EQ(PanicMessageOf([&] { object.Unref(); }),
            "KSReferenceCountObject: Invalid Unref() call. m_nRefCount is 0 or less");
  EXPECT_EQ(object.GetRefCount(), 0);
  EXPECT_EQ(destroyed.load(), 0);
}

TEST(KSReferenceCountObjectTest, ACopiedObjectStartsWithoutReferences) {
  Shared object;
  object.Ref();
  Shared copy(object);
  EXPECT_EQ(copy.GetRefCount(), 0);
  object = copy;
  EXPECT_EQ(object.GetRefCount(), 1);
}

class CountingDestroy : public KSUT::KSReferenceCountObject {
public:
  void Destroy() override { ++destroyCalls; }
  int32_t destroyCalls = 0;
};

TEST(KSReferencePointerTest, HoldsExactlyOneReferenceWhateverIsCopiedMovedOrReset) {
  CountingDestroy first;
  CountingDestroy second;
  {
    KSUT::KSReferencePointer<CountingDestroy> a(&first);
    EXPECT_EQ(first.GetRefCount(), 1);
    KSUT::KSReferencePointer<CountingDestroy> b(a);
    EXPECT_EQ(first.GetRefCount(), 2);
    KSUT::KSReferencePointer<CountingDestroy> c(std::move(b));
    EXPECT_EQ(first.GetRefCount(), 2);
    EXPECT_FALSE(b);
    auto& alias = a; // self-assignment through another name
    a = alias;
    a.Reset(&first);
    EXPECT_EQ(first.GetRefCount(), 2);
    c = KSUT::KSReferencePointer<CountingDestroy>(&second);
    EXPECT_EQ(first.GetRefCount(), 1);
    EXPECT_EQ(second.GetRefCount(), 1);
    a.Reset();
    EXPECT_EQ(first.destroyCalls, 1);
    EXPECT_EQ(second.destroyCalls, 0);
  }
  EXPECT_EQ(second.destroyCalls, 1);
  EXPECT_EQ(first.destroyCalls, 1);
}

} // namespace
