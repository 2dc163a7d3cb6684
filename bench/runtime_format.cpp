// The engine formatter against the C library's snprintf on the same formats,
// with a count of heap allocations made inside the formatter (there must be
// none: the core prints through fixed scratch buffers on the stack).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/runtime/text/KSFormat.h"

extern "C" void* __libc_malloc(size_t size);

namespace {
std::atomic<bool> g_countMallocs{false};
std::atomic<uint64_t> g_mallocs{0};
} // namespace

// Every malloc of the process goes through here; only those made while a
// formatter call runs are counted.
extern "C" void* malloc(size_t size) noexcept {
  if (g_countMallocs.load(std::memory_order_relaxed)) g_mallocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}

namespace {

const std::string kLongText(200, 'x');

int32_t VaFormat(char* buffer, uint64_t size, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int32_t result = KSVSNPrintf(buffer, size, format, arguments);
  va_end(arguments);
  return result;
}

// Runs one formatter call per iteration with malloc counting switched on and
// reports the allocations per call (0 expected).
template <class Call> void RunCounted(benchmark::State& state, Call call) {
  g_mallocs.store(0);
  g_countMallocs.store(true);
  for (auto _ : state)
    benchmark::DoNotOptimize(call());
  g_countMallocs.store(false);
  const double perCall = static_cast<double>(g_mallocs.load()) / static_cast<double>(state.iterations());
  state.counters["allocs_per_call"] = perCall;
  if (g_mallocs.load() != 0) state.SkipWithError("the formatter allocated");
}

char g_buffer[512];

void BM_Format_IntStringHex_KS(benchmark::State& state) {
  RunCounted(state, [] { return KSSNPrintf(g_buffer, sizeof g_buffer, "%d %s %08x", 123456, "hello", 0xbeefu); });
}
void BM_Format_IntStringHex_KSVaList(benchmark::State& state) {
  RunCounted(state, [] { return VaFormat(g_buffer, sizeof g_buffer, "%d %s %08x", 123456, "hello", 0xbeefu); });
}
void BM_Format_IntStringHex_snprintf(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(std::snprintf(g_buffer, sizeof g_buffer, "%d %s %08x", 123456, "hello", 0xbeefu));
}

void BM_Format_Fixed3_KS(benchmark::State& state) {
  RunCounted(state, [] { return KSSNPrintf(g_buffer, sizeof g_buffer, "%.3f", 3.14159265); });
}
void BM_Format_Fixed3_snprintf(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(std::snprintf(g_buffer, sizeof g_buffer, "%.3f", 3.14159265));
}

void BM_Format_Exponent_KS(benchmark::State& state) {
  RunCounted(state, [] { return KSSNPrintf(g_buffer, sizeof g_buffer, "%e", 12345.6789); });
}
void BM_Format_Exponent_snprintf(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(std::snprintf(g_buffer, sizeof g_buffer, "%e", 12345.6789));
}

void BM_Format_LongString_KS(benchmark::State& state) {
  const char* text = kLongText.c_str();
  RunCounted(state, [text] { return KSSNPrintf(g_buffer, sizeof g_buffer, "%s", text); });
}
void BM_Format_LongString_snprintf(benchmark::State& state) {
  const char* text = kLongText.c_str();
  for (auto _ : state)
    benchmark::DoNotOptimize(std::snprintf(g_buffer, sizeof g_buffer, "%s", text));
}

} // namespace

BENCHMARK(BM_Format_IntStringHex_KS);
BENCHMARK(BM_Format_IntStringHex_KSVaList);
BENCHMARK(BM_Format_IntStringHex_snprintf);
BENCHMARK(BM_Format_Fixed3_KS);
BENCHMARK(BM_Format_Fixed3_snprintf);
BENCHMARK(BM_Format_Exponent_KS);
BENCHMARK(BM_Format_Exponent_snprintf);
BENCHMARK(BM_Format_LongString_KS);
BENCHMARK(BM_Format_LongString_snprintf);
