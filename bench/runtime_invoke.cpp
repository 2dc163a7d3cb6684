// Reflected calls through a method entry: a three-argument call resolved in
// the first pass, and a call among four overloads resolved in the second
// (storage) pass, with a count of heap allocations made inside the calls
// (there must be none: contexts live on the stack, invokers are statics).
// malloc itself is interposed (and counted) by runtime_format.cpp in the same
// binary, so here the engine heaps' source, posix_memalign, is counted.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "engine/runtime/reflection/KSConcreteMethodInvoker.h"
#include "engine/runtime/reflection/KSMethodResolver.h"

extern "C" void* __libc_memalign(size_t alignment, size_t size);

namespace {
std::atomic<bool> g_countMallocs{false};
std::atomic<uint64_t> g_mallocs{0};
void Count() {
  if (g_countMallocs.load(std::memory_order_relaxed)) g_mallocs.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

extern "C" int posix_memalign(void** block, size_t alignment, size_t size) noexcept {
  Count();
  void* p = __libc_memalign(alignment, size);
  if (!p) return ENOMEM;
  *block = p;
  return 0;
}

namespace {

using KSUT::KSMakeTypeList;

struct Counter {
  int32_t Add(int32_t a, int32_t b, int32_t c) { return total += a + b + c; }
  int32_t total = 0;
};

int32_t g_sink = 0;
void OverloadA(const char*, int32_t) { ++g_sink; }
void OverloadB(bool, const char*) { ++g_sink; }
void OverloadC(int32_t, int32_t, int32_t) { ++g_sink; }
void OverloadD(float, int32_t) { ++g_sink; }

} // namespace

KS_RUNTIME_CLASS(Counter, "BenchCounter");

namespace {

KSRF::KSConcreteMethodInvoker<Counter, int32_t, KSMakeTypeList<int32_t, int32_t, int32_t>> counterAdd(&Counter::Add);
const KSRF::KSMethodRegistration<Counter> counterAddName(&counterAdd, "Add", u"Add");

KSRF::KSConcreteFunctionInvoker<void, KSMakeTypeList<const char*, int32_t>> overloadA(&OverloadA);
KSRF::KSConcreteFunctionInvoker<void, KSMakeTypeList<bool, const char*>> overloadB(&OverloadB);
KSRF::KSConcreteFunctionInvoker<void, KSMakeTypeList<int32_t, int32_t, int32_t>> overloadC(&OverloadC);
KSRF::KSConcreteFunctionInvoker<void, KSMakeTypeList<float, int32_t>> overloadD(&OverloadD);
const bool overloadsRegistered = (KSRF::KSRegisterGlobalFunction(&overloadA, "BenchPick", u"BenchPick"),
                                  KSRF::KSRegisterGlobalFunction(&overloadB, "BenchPick", u"BenchPick"),
                                  KSRF::KSRegisterGlobalFunction(&overloadC, "BenchPick", u"BenchPick"),
                                  KSRF::KSRegisterGlobalFunction(&overloadD, "BenchPick", u"BenchPick"), true);

void ReportAllocations(benchmark::State& state) {
  state.counters["allocs/call"] =
      benchmark::Counter(static_cast<double>(g_mallocs.load()) / static_cast<double>(state.iterations()));
}

void BM_ThreeArgumentMethodCall(benchmark::State& state) {
  KSRF::KSMethodResolver* entry =
      KSRF::KSRuntimeClass::FindMethod(KSRF::KSRuntimeClassImpl<Counter>::GetInstance(), "Add");
  Counter counter;
  g_mallocs = 0;
  g_countMallocs = true;
  for (auto _ : state) {
    KSRF::KSMethodInvokeContext context;
    context.SetTarget({KSRF::KSRuntimeClassImpl<Counter>::GetInstance(), &counter});
    context.SetInt(0, 1);
    context.SetInt(1, 2);
    context.SetInt(2, 3);
    const bool called = entry->Invoke(&context);
    benchmark::DoNotOptimize(called);
  }
  g_countMallocs = false;
  if (counter.total == 0) state.SkipWithError("the method was not called");
  ReportAllocations(state);
}
BENCHMARK(BM_ThreeArgumentMethodCall);

void BM_FourOverloadsSecondPass(benchmark::State& state) {
  KSRF::KSMethodResolver* entry = KSRF::KSFindGlobalFunction("BenchPick");
  g_sink = 0;
  g_mallocs = 0;
  g_countMallocs = true;
  for (auto _ : state) {
    // Script numbers: no exact match, chosen through the storage keys.
    KSRF::KSFunctionInvokeContext context;
    context.SetDouble(0, 1.5);
    context.SetDouble(1, 2.0);
    const bool called = entry->Invoke(&context);
    benchmark::DoNotOptimize(called);
  }
  g_countMallocs = false;
  if (g_sink == 0) state.SkipWithError("no overload was called");
  ReportAllocations(state);
}
BENCHMARK(BM_FourOverloadsSecondPass);

} // namespace
