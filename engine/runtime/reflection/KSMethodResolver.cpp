// Implements KSMethodResolver: a method entry: every invoker registered under one name.
#include "engine/runtime/reflection/KSMethodResolver.h"

#include <atomic>
#include <cstring>

#include "engine/kernel/heap/KSHeapManager.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/KSPanic.h"

namespace KSRF {

namespace {

// Four groups of four words; a group matches when any of its eight words is
// "any", otherwise when the words are equal.
inline bool Matches(const KSSignature& context, const KSSignature& record) {
  for (int32_t group = 0; group < 16; group += 4) {
    const KSTypeKey* s = context.words + group;
    const KSTypeKey* r = record.words + group;
    bool any = false;
    for (int32_t i = 0; i < 4; ++i)
      any |= (s[i] == KS_TYPE_KEY_ANY) | (r[i] == KS_TYPE_KEY_ANY);
    if (any) continue;
    if (s[0] != r[0] || s[1] != r[1] || s[2] != r[2] || s[3] != r[3]) return false;
  }
  return true;
}

const KSSignature& NoArguments() {
  static const KSSignature signature = [] {
    KSSignature s{};
    s.words[15] = KS_TYPE_KEY_ANY;
    return s;
  }();
  return signature;
}

} // namespace

KSMethodResolver::KSMethodResolver(KSRuntimeClass* owner, const char* name, const char16_t* wideName)
    : owner_(owner), name_(name), wideName_(wideName), invokers_(KSGetSystemHeapAllocator()) {}

KSMethodResolver::~KSMethodResolver() {
  if (cacheStorage_.records) KSFreeTo(cacheStorage_.records, 8, KSGetSystemHeapAllocator());
}

void KSMethodResolver::AppendInvoker(const RegisteredInvoker& invoker) {
  if (!invoker.invoker) KS_PANIC("KSMethodResolver", 101, "Given MethodInvoker is NULL. Logical error.");
  if (invokers_.capacity() == 0) invokers_.reserve(4);
  invokers_.push_back(invoker);
}

const KSMethodResolver::Cache* KSMethodResolver::GetCache() {
  if (const Cache* cache = cache_.load(std::memory_order_acquire)) return cache;
  KSKR::KSScopedLock scope(lock_);
  if (const Cache* cache = cache_.load(std::memory_order_relaxed)) return cache;
  const uint64_t n = invokers_.size();
  if (n == 0) return nullptr;
  // One block: the 2n signature records, then the n invokers.
  const uint64_t bytes = 2 * n * sizeof(KSSignature) + n * sizeof(KSInvokerBase*);
  void* block = KSAllocateFrom(bytes, 8, KSGetSystemHeapAllocator());
  if (!block) KS_PANIC(nullptr, 287, "Transaction failed. See above message for detail.");
  std::memset(block, 0, bytes);
  auto* records = static_cast<KSSignature*>(block);
  auto* bases = reinterpret_cast<KSInvokerBase**>(records + 2 * n);
  for (uint64_t i = 0; i < n; ++i) {
    bases[i] = invokers_[i].GetBase();
    bases[i]->GetParamTypes(records[i]);
  }
  for (uint64_t i = 0; i < n; ++i)
    bases[i]->GetParamStorageTypes(records[n + i]);
  cacheStorage_ = {n, records, bases};
  cacheBuilds_.fetch_add(1, std::memory_order_relaxed);
  // Published only once every record is written.
  cache_.store(&cacheStorage_, std::memory_order_release);
  return &cacheStorage_;
}

template <class Context, class Try>
bool KSMethodResolver::Resolve(Context* context, KSInvokerKind kind, Try&& attempt) {
  const Cache* cache = GetCache();
  if (!cache) return false;
  const uint64_t n = cache->count;
  const KSSignature* records = cache->records;
  const auto pass = [&](const KSSignature& signature, const KSSignature* first) {
    for (uint64_t i = 0; i < n; ++i) {
      KSInvokerBase* invoker = cache->invokers[i];
      if (invoker->GetKind() != kind || !Matches(signature, first[i])) continue;
      if (attempt(invoker)) return true;
    }
    return false;
  };
  if (!context) return pass(NoArguments(), records);
  return pass(context->GetParamSignature(), records) || pass(context->GetStorageSignature(), records + n);
}

bool KSMethodResolver::Invoke(KSMethodInvokeContext* context) {
  if (context) context->SetEntry(this);
  return Resolve(context, KSInvokerKind::Method, [&](KSInvokerBase* invoker) {
    return static_cast<KSMethodInvoker<KSMethodInvokeContext>*>(invoker)->Invoke(context);
  });
}

bool KSMethodResolver::Invoke(KSFunctionInvokeContext* context) {
  if (context) context->SetEntry(this);
  return Resolve(context, KSInvokerKind::Function, [&](KSInvokerBase* invoker) {
    return static_cast<KSMethodInvoker<KSFunctionInvokeContext>*>(invoker)->Invoke(context);
  });
}

KSTypedArg KSMethodResolver::Construct(KSRuntimeConstructionContext* context) {
  KSTypedArg result;
  Resolve(context, KSInvokerKind::Constructor, [&](KSInvokerBase* invoker) {
    result = static_cast<KSMethodInvoker<KSRuntimeConstructionContext>*>(invoker)->Invoke(context);
    return result.object != nullptr;
  });
  return result;
}

} // namespace KSRF
