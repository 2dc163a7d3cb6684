// Runs insert, weak-insert, find and release sequences over names that
// differ in letter case against a model (a std::unordered_map keyed by the
// folded name). Each input byte is one operation: the low three bits pick
// the name, the rest the operation. Stops the process when the table and the
// model disagree on presence, the capsule found or a count, when a capsule
// is destroyed twice, or when MAIN does not get every block back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/kernel/allocator/KSNew.h"
#include "game/res/ResCap.h"
#include "game/sys/MemoryDomain.h"

namespace {

using namespace NS_PYRN;

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "name table broken: %s\n", what);
  std::abort();
}

std::unordered_map<int32_t, int32_t>& Destructions() {
  static std::unordered_map<int32_t, int32_t> counts;
  return counts;
}

struct FuzzCap : ResCap {
  explicit FuzzCap(int32_t number) : id(number) {}
  ~FuzzCap() override { Check(++Destructions()[id] == 1, "a capsule destroyed twice"); }
  int32_t id;
};

const char16_t* const kNames[8] = {
    u"EquipParamWeapon", u"EQUIPPARAMWEAPON", u"equipParamWeapon", u"\u00C9", u"\u00E9", u"", u"c0000", u"C0000"};

std::u16string Folded(const char16_t* name) {
  std::u16string key(name);
  for (char16_t& c : key)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return key;
}

struct Entry {
  ResCap* capsule;
  int32_t strong;
  int32_t weak;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KSKR::KSAllocator* main = g_MemoryDomainAllocator[MD_MAIN];
  const size_t blocks = main->GetAllocatedBlockCount();
  Destructions().clear();
  int32_t made = 0;
  std::unordered_map<std::u16string, Entry> model;
  {
    ResCapHashTable table;
    table.Init(main, main, 7, 0);
    for (size_t i = 0; i < size; ++i) {
      const char16_t* name = kNames[data[i] & 7];
      const std::u16string key = Folded(name);
      const auto found = model.find(key);
      switch ((data[i] >> 3) % 5) {
      case 0:
      case 1: {
        const bool weak = (data[i] >> 3) % 5 == 1;
        const int32_t id = made++;
        FuzzCap* fresh = KSNewObject<FuzzCap>(main, id);
        ResCap* result = weak ? table.InsertAndAddWeakRef(name, fresh) : table.InsertAndAddRef(name, fresh);
        if (found == model.end()) {
          Check(result == fresh, "a free name did not take the new capsule");
          model[key] = Entry{result, weak ? 0 : 1, weak ? 1 : 0};
        } else {
          Check(result == found->second.capsule, "a present name did not return its capsule");
          Check(Destructions()[id] == 1, "the surplus capsule was not destroyed");
          ++(weak ? found->second.weak : found->second.strong);
        }
        break;
      }
      case 2:
        Check(table.Find(name) == (found == model.end() ? nullptr : found->second.capsule), "find");
        break;
      default: {
        if (found == model.end()) break;
        const bool weak = (data[i] >> 3) % 5 == 4;
        Entry& e = found->second;
        if ((weak ? e.weak : e.strong) == 0) break; // a release below zero stops the program
        const bool last = weak ? table.ReleaseWeak(e.capsule) : table.Release(e.capsule);
        --(weak ? e.weak : e.strong);
        Check(last == (e.strong == 0 && e.weak == 0), "release answered wrongly");
        if (last) {
          Check(table.Find(name) == nullptr, "a released capsule is still found");
          KSDeleteObject(e.capsule);
          model.erase(found);
        }
        break;
      }
      }
      for (const auto& [k, e] : model) {
        Check(e.capsule->GetRefCount() == e.strong && e.capsule->GetWeakRefCount() == e.weak, "counts");
        Check(Folded(e.capsule->GetName()) == k, "name");
      }
    }
    for (auto& [k, e] : model) {
      while (e.strong > 1 || (e.strong == 1 && e.weak > 0)) {
        Check(!table.Release(e.capsule), "an early last release");
        --e.strong;
      }
      while (e.weak > 1 || (e.weak == 1 && e.strong > 0)) {
        Check(!table.ReleaseWeak(e.capsule), "an early last weak release");
        --e.weak;
      }
      Check(e.strong == 1 ? table.Release(e.capsule) : table.ReleaseWeak(e.capsule), "the last release");
      KSDeleteObject(e.capsule);
    }
    std::vector<ResCap*> left;
    for (uint32_t b = 0; b < table.GetBucketCount(); ++b)
      table.CollectBucket(left, b);
    Check(left.empty(), "capsules left in the table");
  }
  Check(static_cast<int32_t>(Destructions().size()) == made, "a capsule was never destroyed");
  Check(main->GetAllocatedBlockCount() == blocks, "MAIN did not get every block back");
  return 0;
}
