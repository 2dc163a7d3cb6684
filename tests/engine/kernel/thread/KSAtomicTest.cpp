#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/kernel/thread/KSAtomic.h"

TEST(KSAtomic, OperationsReturnThePreviousValue) {
  int32_t v = 1;
  EXPECT_EQ(KSAtomicDecrement(&v), 1);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(KSAtomicDecrement(&v), 0);
  EXPECT_EQ(v, -1);
  EXPECT_EQ(KSAtomicIncrement(&v), -1);
  EXPECT_EQ(KSAtomicExchange(&v, 9), 0);
  EXPECT_EQ(KSAtomicCompareExchange(&v, 5, 7), 9);
  EXPECT_EQ(v, 9);
  EXPECT_EQ(KSAtomicCompareExchange(&v, 5, 9), 9);
  EXPECT_EQ(v, 5);

  uint32_t bits = 0x3;
  EXPECT_EQ(KSAtomicOr(&bits, 0x4u), 0x3u);
  EXPECT_EQ(bits, 0x7u);
  EXPECT_EQ(KSAtomicAnd(&bits, 0x6u), 0x7u);
  EXPECT_EQ(KSAtomicXor(&bits, 0x2u), 0x6u);
  EXPECT_EQ(KSAtomicRead(&bits), 0x4u);

  int a = 0, b = 0;
  void* p = &a;
  EXPECT_EQ(KSAtomicCompareExchangePointer(&p, &b, &b), &a);
  EXPECT_EQ(p, &a);
  EXPECT_EQ(KSAtomicCompareExchangePointer(&p, &b, &a), &a);
  EXPECT_EQ(KSAtomicReadPointer(&p), &b);
}

TEST(KSAtomic, IncrementsFromManyThreadsAreNotLost) {
  int32_t counter = 0;
  uint32_t mask = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20000; ++i)
        KSAtomicIncrement(&counter);
      KSAtomicOr(&mask, 1u << t);
    });
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(counter, 160000);
  EXPECT_EQ(mask, 0xFFu);
}
