#pragma once
// The category repository: categories in a tree of dotted names ("KS.Ext"
// lies below "KS", which lies below the root), appenders and layouts by name.
// A name resolves to the category of its nearest ancestor that has one; an
// event reaches its category and every ancestor's, until a terminating one.
#include <cstdint>
#include <string_view>
#include <utility>

#include "engine/logging/KSCategoryRepository.h"
#include "engine/logging/KSLogManager.h"
#include "engine/runtime/text/KSBasicString.h"
#include "engine/runtime/container/KSMap.h"
#include "engine/runtime/container/KSVector.h"

namespace KSLG {

class KSHierarchy : public KSCategoryRepository {
public:
  // Texts compare as unsigned 16-bit units; a "." ends a text like its end.
  struct ComponentLess {
    bool operator()(const char16_t* a, const char16_t* b) const;
  };
  // Appender and layout names; the default entries live outside the tables.
  struct NameLess {
    using is_transparent = void;
    bool operator()(std::u16string_view a, std::u16string_view b) const;
  };

  struct CategoryNode {
    explicit CategoryNode(KSKR::KSAllocator* allocator, CategoryNode* parentNode)
        : parent(parentNode), children(allocator), component(allocator) {}
    KSCategory* category = nullptr;
    CategoryNode* parent;
    // Keyed by the child's own component text.
    KSUT::KSMap<const char16_t*, CategoryNode*, ComponentLess> children;
    KSTX::KSWString component;
  };

  // On the log manager's logging allocator.
  KSHierarchy();
  explicit KSHierarchy(KSKR::KSAllocator* allocator);
  ~KSHierarchy() override;

  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  void SetAllocator(KSKR::KSAllocator* allocator) override;
  KSKR::KSAllocator* GetAllocator() override;
  bool ExistsCategory(const char16_t* name) override;
  bool ExistsLayout(const char16_t* name) override;
  bool ExistsAppender(const char16_t* name) override;
  KSCategory* GetCategory(const char16_t* name) override;
  KSCategory* FindCategory(const char16_t* name) override { return GetCategory(name); }
  KSCategory* GetCategoryCached(const char16_t* name) override;
  KSAppender* GetAppender(const char16_t* name) override;
  bool AddAppender(KSAppender* appender) override;
  KSAppender* CreateAppender(const char* className, const char16_t* name) override;
  KSLayout* GetLayout(const char16_t* name) override;
  bool AddLayout(KSLayout* layout) override;
  KSLayout* CreateLayout(const char* className, const char16_t* name) override;
  void RemoveCategory(const char16_t* name) override;
  KSCategory* CreateCategory(const char16_t* name) override;
  KSCategory* GetRootCategory() override;
  void CallAppenders(const KSLogEvent& event) override;
  uint32_t GetOptionValue() override;
  void SetOptionValue(uint32_t value) override;
  void ActivateAppenders() override;
  void CloseAppenders() override;

  size_t GetCachedLookupCount();

private:
  using AppenderTable = KSUT::KSMap<KSTX::KSWString, KSAppender*, NameLess>;
  using LayoutTable = KSUT::KSMap<KSTX::KSWString, KSLayout*, NameLess>;
  using CacheEntry = std::pair<const char16_t*, KSCategory*>;

  CategoryNode* Root();
  CategoryNode* NewNode(CategoryNode* parent, const char16_t* component, size_t length);
  KSCategory* NewCategory(CategoryNode* node);
  CategoryNode* Lookup(const char16_t* name, bool nearest);
  CategoryNode* CreatePath(const char16_t* name);
  KSTX::KSWString FullName(const CategoryNode* node);
  KSCategory* Governing(CategoryNode* node);
  void DropCached(const char16_t* prefix, const KSCategory* removed);
  void DestroyNode(CategoryNode* node);
  void ForgetAppender(KSAppender* appender);
  void ForgetAppenderBelow(CategoryNode* node, KSAppender* appender);
  KSAppender* DefaultAppender();
  KSLayout* DefaultLayout();

  CategoryNode* root_ = nullptr;
  KSKR::KSAllocator* allocator_;
  uint32_t optionValue_ = 4;
  KSUT::KSMap<KSCategory*, CategoryNode*> categories_;
  AppenderTable appenders_;
  LayoutTable layouts_;
  KSAppender* defaultAppender_ = nullptr;
  KSLayout* defaultLayout_ = nullptr;
  KSUT::KSVector<CacheEntry> cache_;
  KSLogMutex lock_;
};

} // namespace KSLG
