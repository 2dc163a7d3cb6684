// How the debug menu behaves at the edges of its memory: with no block left
// every builder and creation function answers null and leaves the page as it
// was; a page of 10,000 items goes at once; printing and stepping allocate
// nothing on the game's heaps.
#include "game/debugmenu/DbgMenuItemNode.h"

#include "game/debugmenu/DbgMenuBuilders.h"
#include "game/debugmenu/DbgMenuLabel.h"
#include "game/debugmenu/DbgMenuStaticLabel.h"
#include "game/debugmenu/DbgMenuStaticLabelNode.h"
#include "game/debugmenu/callback/DbgMenuCbItems.h"
#include "game/debugmenu/control/DbgMenuPositionCache.h"
#include "game/debugmenu/data/DbgMenuParamDataNode.h"
#include "game/debugmenu/value/DbgMenuBoolItems.h"
#include "game/debugmenu/value/DbgMenuListBox.h"
#include "game/debugmenu/value/DbgMenuValueItems.h"
#include "game/debugmenu/value/DbgMenuVec4Items.h"
#include "game/sys/MemoryDomain.h"
#include "tests/game/debugmenu/DbgMenuTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dbg_menu_memory_test {

namespace {

using namespace NS_PYRN;
using dbgmenu_test::ExhaustedDbgMenuMemory;
using dbgmenu_test::LiveDebugHeapBlocks;
using dbgmenu_test::LiveSmallObjects;
using dbgmenu_test::RecordingDraw;
using KSMT::KS_VECTOR4AL;

struct Owner {
  DbgMenuNode* OnInput(DbgMenuCtrl&, int32_t) { return nullptr; }
  DbgMenuNode* OnInput2(DbgMenuCtrl&, int32_t, int32_t) { return nullptr; }
  void OnPrint(DbgMenuDraw& draw, int32_t argument) { draw.PrintF(u"Slot: %d", argument); }
  void OnPrint2(DbgMenuDraw& draw, int32_t a, int32_t b) { draw.PrintF(u"%d,%d", a, b); }
  void OnDecide(int32_t) {}
  int64_t OnNode(DbgMenuCbRequest*, int32_t) { return 1; }
  void OnRow(uint32_t, DbgMenuCtrl&, const void*, int32_t) {}
};

// Both counts as they stand with no empty chunk held back.
struct MemoryState {
  size_t smallObjects;
  size_t debugHeapBlocks;
};

MemoryState Settle() {
  GetDbgMenuSmallObjectAllocator()->ReleaseEmptyChunks();
  return {LiveSmallObjects(), LiveDebugHeapBlocks()};
}

// Every creation function and member builder of the value, callback and data
// items, each returning what it made.
std::vector<std::pair<std::string, std::function<DbgMenuItem*(DbgMenuItemNode&)>>> AllMakers() {
  static bool flag = false;
  static int32_t number = 0;
  static float real = 0;
  static uint8_t byte = 0;
  static int64_t wide = 0;
  alignas(16) static KS_VECTOR4AL vector{};
  static Owner owner;
  static const uint8_t file[64] = {};
  static const DbgMenuTemplateTweakerParam_Bool boolRecord(u"%s", false, u"T", u"F");
  static const DbgMenuTemplateTweakerParam<int32_t> intRecord(u"%d", 0, 9, 1, false, 1.0f);
  static const DbgMenuTemplateTweakerParam<float> floatRecord(u"%f", 0, 9, 1, false, 1.0f);
  static const DbgMenuListBox<int32_t>::Entry entries[] = {{u"A", 0}};
  std::vector<std::pair<std::string, std::function<DbgMenuItem*(DbgMenuItemNode&)>>> makers;
  auto add = [&](std::string name, std::function<DbgMenuItem*(DbgMenuItemNode&)> make) {
    makers.emplace_back(std::move(name), std::move(make));
  };
#define MAKER_BOOL(N, Suffix, HasTweaker, HasTemplate)                                                                 \
  NS_PYRN_DBGMENU_IF_##HasTweaker(                                                                                     \
      add("AddBoolTweaker" #Suffix, [](DbgMenuItemNode& n) {                                                           \
        return n.AddBoolTweaker##Suffix(u"%s", &flag, false);                                                          \
      });) NS_PYRN_DBGMENU_IF_##HasTemplate(add("AddBoolTemplateTweaker" #Suffix, [](DbgMenuItemNode& n) {             \
                                              return n.AddBoolTemplateTweaker##Suffix(&boolRecord, &flag);             \
                                            });) add("AddBoolValLabel" #Suffix, [](DbgMenuItemNode& n) {               \
    return n.AddBoolValLabel##Suffix(u"%s", &flag);                                                                    \
  });                                                                                                                  \
  add("AddBoolStaticValLabel" #Suffix,                                                                                 \
      [](DbgMenuItemNode& n) { return n.AddBoolStaticValLabel##Suffix(u"%s", &flag); });
  NS_PYRN_DBGMENU_BOOL_STYLES(MAKER_BOOL)
#undef MAKER_BOOL
#define MAKER_VEC4(C, Suffix)                                                                                          \
  add("AddVec4Tweaker" #Suffix,                                                                                        \
      [](DbgMenuItemNode& n) { return n.AddVec4Tweaker##Suffix(u"%f", &vector, 0, 1, 0.1f, false, 1.0f); });           \
  add("AddVec4TemplateTweaker" #Suffix,                                                                                \
      [](DbgMenuItemNode& n) { return n.AddVec4TemplateTweaker##Suffix(&floatRecord, &vector); });                     \
  add("AddVec4ValLabel" #Suffix, [](DbgMenuItemNode& n) { return n.AddVec4ValLabel##Suffix(u"%f", &vector); });        \
  add("AddVec4StaticValLabel" #Suffix,                                                                                 \
      [](DbgMenuItemNode& n) { return n.AddVec4StaticValLabel##Suffix(u"%f", &vector); });
  NS_PYRN_DBGMENU_VEC4_COMPONENTS(MAKER_VEC4)
#undef MAKER_VEC4
  add("AddBoolTweakerCustom", [](DbgMenuItemNode& n) { return n.AddBoolTweakerCustom(u"%s", u"T", u"F", &flag, 0); });
  add("AddBoolTemplateTweakerCustom",
      [](DbgMenuItemNode& n) { return n.AddBoolTemplateTweakerCustom(&boolRecord, &flag); });
  add("AddBoolValLabelCustom", [](DbgMenuItemNode& n) { return n.AddBoolValLabelCustom(u"%s", u"T", u"F", &flag); });
  add("AddBoolStaticValLabelCustom",
      [](DbgMenuItemNode& n) { return n.AddBoolStaticValLabelCustom(u"%s", u"T", u"F", &flag); });
  add("AddStaticLabel", [](DbgMenuItemNode& n) { return n.AddStaticLabel(u"text"); });
  add("AddLabel", [](DbgMenuItemNode& n) { return n.AddLabel(u"text"); });
  add("Tweaker<int>", [](DbgMenuItemNode& n) {
    return n.AdoptChild(DbgMenuTweaker<int32_t>::Create(u"%d", &number, 0, 9, 1, false, 1.0f));
  });
  add("Tweaker<float>", [](DbgMenuItemNode& n) {
    return n.AdoptChild(DbgMenuTweaker<float>::Create(u"%f", &real, 0, 9, 1, false, 1.0f));
  });
  add("Tweaker<long long>", [](DbgMenuItemNode& n) {
    return n.AdoptChild(DbgMenuTweaker<int64_t>::Create(u"%lld", &wide, 0, 9, 1, false, 1.0f));
  });
  add("TemplateTweaker<int>",
      [](DbgMenuItemNode& n) { return n.AdoptChild(DbgMenuTemplateTweaker<int32_t>::Create(&intRecord, &number)); });
  add("ValLabel<unsigned char>",
      [](DbgMenuItemNode& n) { return n.AdoptChild(DbgMenuValLabel<uint8_t>::Create(u"%u", &byte)); });
  add("StaticValLabel<float>",
      [](DbgMenuItemNode& n) { return n.AdoptChild(DbgMenuStaticValLabel<float>::Create(u"%f", &real)); });
  add("ListBox<int>", [](DbgMenuItemNode& n) {
    return n.AdoptChild(DbgMenuListBox<int32_t>::Create(u"%s", &number, entries, 1, false));
  });
  add("KyCbItem", [](DbgMenuItemNode& n) {
    return n.AdoptChild(DbgMenuKyCbItem<Owner, int32_t>::Create(&owner, &Owner::OnInput, &Owner::OnPrint, 1));
  });
  add("KyCbItem2", [](DbgMenuItemNode& n) {
    return n.AdoptChild(
        DbgMenuKyCbItem2<Owner, int32_t, int32_t>::Create(&owner, &Owner::OnInput2, &Owner::OnPrint2, 1, 2));
  });
  add("KyReplaceCbItem", [](DbgMenuItemNode& n) {
    return n.AdoptChild(DbgMenuKyReplaceCbItem<Owner, int32_t>::Create(&owner, &Owner::OnInput, &Owner::OnPrint, 1));
  });
  add("CbLabel", [](DbgMenuItemNode& n) {
    return n.AdoptChild(DbgMenuCbLabel<Owner, int32_t>::Create(u"Start recording", &owner, &Owner::OnDecide, 0));
  });
  add("KyCbExStaticLabelNode", [](DbgMenuItemNode& n) {
    return n.AdoptChild(DbgMenuKyCbExStaticLabelNode<Owner, int32_t>::Create(u"N", &owner, &Owner::OnNode, 0));
  });
  add("KyCbExLabelNode", [](DbgMenuItemNode& n) {
    return n.AdoptChild(DbgMenuKyCbExLabelNode<Owner, int32_t>::Create(u"N", &owner, &Owner::OnNode, 0));
  });
  add("KyCbExStaticSjisLabelNode", [](DbgMenuItemNode& n) {
    return n.AdoptChild(DbgMenuKyCbExStaticSjisLabelNode<Owner, int32_t>::Create("N", &owner, &Owner::OnNode, 0));
  });
  add("AddDbgMenuParamDataNode", [](DbgMenuItemNode& n) {
    return AddDbgMenuParamDataNode(&n, nullptr, file, sizeof file, 0, &owner, &Owner::OnRow);
  });
  return makers;
}

TEST(DbgMenuMemory, WithoutABlockEveryBuilderAnswersNullAndLeavesThePage) {
  const auto makers = AllMakers();
  DbgMenuStaticLabelNode page(u"PAGE");
  DbgMenuStaticLabel kept(u"kept");
  ASSERT_TRUE(page.AddChild(&kept, false));
  const MemoryState before = Settle();
  {
    ExhaustedDbgMenuMemory exhausted;
    for (const auto& [name, make] : makers) {
      EXPECT_EQ(make(page), nullptr) << name;
      ASSERT_EQ(page.GetChildCount(), 1u) << name;
      EXPECT_EQ(page.GetChild(0), &kept) << name;
    }
  }
  const MemoryState after = Settle();
  EXPECT_EQ(after.smallObjects, before.smallObjects) << "no block leaked";
  EXPECT_EQ(after.debugHeapBlocks, before.debugHeapBlocks) << "no label leaked";
  // With memory back, every one of them makes its item.
  for (const auto& [name, make] : makers)
    EXPECT_NE(make(page), nullptr) << name;
  EXPECT_EQ(page.GetChildCount(), makers.size() + 1);
  page.RemoveAllChildren();
  const MemoryState emptied = Settle();
  EXPECT_EQ(emptied.smallObjects, before.smallObjects);
  EXPECT_EQ(emptied.debugHeapBlocks, before.debugHeapBlocks);
}

TEST(DbgMenuMemory, APositionCacheWithoutItsBlockAnswersMinusOne) {
  ExhaustedDbgMenuMemory exhausted;
  DbgMenuPositionCache cache;
  EXPECT_EQ(cache.GetEntryCount(), 0);
  cache.Set(&cache, 0, 5);
  EXPECT_EQ(cache.Get(&cache, 0), -1);
  EXPECT_EQ(cache.Find(&cache, 0), -1);
}

TEST(DbgMenuMemory, APageOfTenThousandItemsGoesAtOnce) {
  const MemoryState before = Settle();
  {
    static int32_t values[10000];
    static bool flags[10000];
    DbgMenuStaticLabelNode page(u"PAGE");
    for (int32_t i = 0; i < 10000; ++i) {
      DbgMenuItem* item = i % 2 ? static_cast<DbgMenuItem*>(page.AddBoolStaticValLabelOnOff(u"%s", &flags[i]))
                                : page.AdoptChild(DbgMenuStaticValLabel<int32_t>::Create(u"%d", &values[i]));
      ASSERT_NE(item, nullptr) << i;
    }
    ASSERT_EQ(page.GetChildCount(), 10000u);
    RecordingDraw draw;
    page.GetChild(9999)->Print(draw);
    EXPECT_EQ(draw.OnlyLine(), "Off");
  }
  const MemoryState after = Settle();
  EXPECT_EQ(after.smallObjects, before.smallObjects);
  EXPECT_EQ(after.debugHeapBlocks, before.debugHeapBlocks);
}

// Forwards to the debug heap and counts every request that takes or gives
// back memory.
class CountingAllocator final : public KSKR::KSAllocator {
public:
  explicit CountingAllocator(KSKR::KSAllocator* inner) : inner_(inner) {}
  uint64_t Requests() const { return requests_.load(); }

  int32_t GetHeapId() override { return inner_->GetHeapId(); }
  KSKR::KSAllocatorCapabilities GetCapabilities(int32_t view) override { return inner_->GetCapabilities(view); }
  size_t GetTotalSize() override { return inner_->GetTotalSize(); }
  size_t GetFreeSize() override { return inner_->GetFreeSize(); }
  size_t GetLargestFreeBlockSize() override { return inner_->GetLargestFreeBlockSize(); }
  size_t GetAllocatedBlockCount() override { return inner_->GetAllocatedBlockCount(); }
  size_t GetBlockSize(void* block) override { return inner_->GetBlockSize(block); }
  void* Allocate(size_t size) override { return Count(inner_->Allocate(size)); }
  void* AllocateAligned(size_t size, size_t alignment) override {
    return Count(inner_->AllocateAligned(size, alignment));
  }
  void* Reallocate(void* block, size_t size) override { return Count(inner_->Reallocate(block, size)); }
  void* ReallocateAligned(void* block, size_t size, size_t alignment) override {
    return Count(inner_->ReallocateAligned(block, size, alignment));
  }
  void Free(void* block) override {
    ++requests_;
    inner_->Free(block);
  }
  void FreeAll() override {
    ++requests_;
    inner_->FreeAll();
  }
  void* AllocateBack(size_t size) override { return Count(inner_->AllocateBack(size)); }
  void* AllocateBackAligned(size_t size, size_t alignment) override {
    return Count(inner_->AllocateBackAligned(size, alignment));
  }
  void* ReallocateBack(void* block, size_t size) override { return Count(inner_->ReallocateBack(block, size)); }
  void* ReallocateBackAligned(void* block, size_t size, size_t alignment) override {
    return Count(inner_->ReallocateBackAligned(block, size, alignment));
  }
  void FreeBack(void* block) override {
    ++requests_;
    inner_->FreeBack(block);
  }
  bool CheckHeap() override { return inner_->CheckHeap(); }
  bool Contains(void* address) override { return inner_->Contains(address); }
  bool GetNextBlockInfo(KSKR::KSHeapBlockInfo* info) override { return inner_->GetNextBlockInfo(info); }
  void Lock() override { inner_->Lock(); }
  void Unlock() override { inner_->Unlock(); }
  void* CheckBlock(void* block) override { return inner_->CheckBlock(block); }

private:
  void* Count(void* block) {
    ++requests_;
    return block;
  }

  KSKR::KSAllocator* inner_;
  std::atomic<uint64_t> requests_{0};
};

// While it lives the debug menu's heap is a counting one.
class CountedDebugHeap {
public:
  CountedDebugHeap() : saved_(g_MemoryDomainAllocator[MD_DEBUG]), counting_(saved_) {
    g_MemoryDomainAllocator[MD_DEBUG] = &counting_;
  }
  ~CountedDebugHeap() { g_MemoryDomainAllocator[MD_DEBUG] = saved_; }
  CountedDebugHeap(const CountedDebugHeap&) = delete;
  CountedDebugHeap& operator=(const CountedDebugHeap&) = delete;
  uint64_t Requests() const { return counting_.Requests(); }
  KSKR::KSAllocator* Heap() { return &counting_; }

private:
  KSKR::KSAllocator* saved_;
  CountingAllocator counting_;
};

TEST(DbgMenuMemory, PrintingAndSteppingAllocateNothingAfterConstruction) {
  CountedDebugHeap counted;
  ASSERT_EQ(GetDbgMenuHeap(), counted.Heap());
  {
    const auto makers = AllMakers();
    DbgMenuStaticLabelNode page(u"PAGE");
    for (const auto& [name, make] : makers)
      ASSERT_NE(make(page), nullptr) << name;
    ASSERT_GT(counted.Requests(), 0u) << "labels and the child list came through the counting heap";

    const MemoryState built = {LiveSmallObjects(), LiveDebugHeapBlocks()};
    const uint64_t requests = counted.Requests();
    RecordingDraw draw;
    const uint32_t inputs[] = {0,
                               kDbgMenuInputStepUp,
                               kDbgMenuInputStepDown,
                               kDbgMenuInputReset,
                               kDbgMenuInputStepUp | kDbgMenuInputWrapUp | kDbgMenuInputFast | kDbgMenuInputFactor10,
                               kDbgMenuInputDecide};
    for (int round = 0; round < 3; ++round) {
      for (uint32_t input : inputs) {
        DbgMenuCtrl ctrl;
        ctrl.SetInput(input);
        for (size_t i = 0; i < page.GetChildCount(); ++i) {
          DbgMenuItem* item = page.GetChild(i);
          item->OnInput(ctrl);
          item->Print(draw);
          EXPECT_EQ(item->GetReplacement(ctrl), nullptr);
        }
      }
    }
    EXPECT_FALSE(draw.lines.empty());
    EXPECT_EQ(counted.Requests(), requests) << "a print or a step went to the debug heap";
    EXPECT_EQ(LiveSmallObjects(), built.smallObjects);
    EXPECT_EQ(LiveDebugHeapBlocks(), built.debugHeapBlocks);
  }
}

} // namespace

} // namespace dbg_menu_memory_test
