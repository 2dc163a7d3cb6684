// Implements KSHierarchy: the category repository.
#include "engine/logging/KSHierarchy.h"

#include <algorithm>
#include <atomic>

#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/logging/KSCategory.h"
#include "engine/logging/KSLogEvent.h"
#include "engine/logging/appender/KSAppender.h"
#include "engine/logging/appender/KSConsoleAppender.h"
#include "engine/logging/layout/KSLayout.h"
#include "engine/logging/layout/KSSimpleLayout.h"
#include "engine/runtime/reflection/KSAbstractInvokeContext.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

namespace KSLG {

namespace {

bool EndsComponent(char16_t c) { return c == 0 || c == u'.'; }

std::u16string_view View(const char16_t* text) { return text ? std::u16string_view(text) : std::u16string_view(); }

// The allocator of objects the repository makes for itself: the manager's
// logging allocator while there is one.
KSKR::KSAllocator* ObjectAllocator(KSKR::KSAllocator* fallback) {
  if (KSLoggingEnabled.load(std::memory_order_acquire))
    if (KSKR::KSAllocator* allocator = KSLogManager::GetInstance()->GetLoggingAllocator()) return allocator;
  return fallback;
}

KSKR::KSAllocator* ConstructionAllocator() {
  KSKR::KSAllocator* allocator = ObjectAllocator(nullptr);
  return allocator ? allocator : KSGetRuntimeHeapAllocator();
}

bool StartsWith(const char16_t* text, std::u16string_view prefix) {
  for (char16_t c : prefix) {
    if (*text == 0 || *text != c) return false;
    ++text;
  }
  return true;
}

// Creates an instance of the named class when it is Base or linked below it.
template <class Base> Base* CreateNamed(const char* className, KSKR::KSAllocator* allocator) {
  KSRF::KSRuntimeClass* runtimeClass = KSRF::KSRuntimeClass::FindByName(className);
  if (!runtimeClass || !runtimeClass->IsDerivedFrom(KSRF::KSRuntimeClassImpl<Base>::GetInstance())) return nullptr;
  KSRF::KSRuntimeConstructionContext context(allocator);
  KSRF::KSTypedArg made = runtimeClass->CreateInstance(&context);
  Base* object = KSRF::KSRuntimeClassImpl<Base>::DynamicCast(made);
  if (!object && made.object) made.runtimeClass->DestroyInstance(made, nullptr);
  return object;
}

} // namespace

bool KSHierarchy::ComponentLess::operator()(const char16_t* a, const char16_t* b) const {
  for (;; ++a, ++b) {
    const bool endA = EndsComponent(*a);
    const bool endB = EndsComponent(*b);
    if (endA || endB) return endA && !endB;
    if (*a != *b) return static_cast<uint16_t>(*a) < static_cast<uint16_t>(*b);
  }
}

bool KSHierarchy::NameLess::operator()(std::u16string_view a, std::u16string_view b) const {
  const size_t shorter = std::min(a.size(), b.size());
  for (size_t i = 0; i < shorter; ++i)
    if (a[i] != b[i]) return static_cast<uint16_t>(a[i]) < static_cast<uint16_t>(b[i]);
  return a.size() < b.size();
}

KSHierarchy::KSHierarchy() : KSHierarchy(ConstructionAllocator()) {}

KSHierarchy::KSHierarchy(KSKR::KSAllocator* allocator)
    : allocator_(allocator), categories_(allocator), appenders_(allocator), layouts_(allocator), cache_(allocator) {
  cache_.reserve(256);
  KSAdvanceLogConfigGeneration();
}

KSHierarchy::~KSHierarchy() {
  DestroyNode(root_);
  root_ = nullptr;
  categories_.clear();
  for (auto& entry : appenders_)
    KSDeleteObject(entry.second);
  appenders_.clear();
  KSDeleteObject(defaultAppender_);
  defaultAppender_ = nullptr;
  for (auto& entry : layouts_)
    KSDeleteObject(entry.second);
  layouts_.clear();
  KSDeleteObject(defaultLayout_);
  defaultLayout_ = nullptr;
  KSAdvanceLogConfigGeneration();
}

KSRF::KSRuntimeClass* KSHierarchy::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<KSHierarchy>::GetInstance();
}

void KSHierarchy::SetAllocator(KSKR::KSAllocator* allocator) {
  KSKR::KSScopedLock held(lock_);
  allocator_ = allocator;
}

KSKR::KSAllocator* KSHierarchy::GetAllocator() {
  KSKR::KSScopedLock held(lock_);
  return allocator_;
}

KSHierarchy::CategoryNode* KSHierarchy::NewNode(CategoryNode* parent, const char16_t* component, size_t length) {
  CategoryNode* node = KSNewObject<CategoryNode>(allocator_, allocator_, parent);
  node->component.assign(component, length);
  if (parent) parent->children.emplace(node->component.c_str(), node);
  return node;
}

KSCategory* KSHierarchy::NewCategory(CategoryNode* node) {
  KSCategory* category = KSNewObject<KSCategory>(allocator_, this);
  category->SetName(FullName(node).c_str());
  node->category = category;
  categories_.emplace(category, node);
  return category;
}

KSHierarchy::CategoryNode* KSHierarchy::Root() {
  if (root_) return root_;
  root_ = NewNode(nullptr, u"", 0);
  KSCategory* category = NewCategory(root_);
  category->AddAppender(DefaultAppender());
  return root_;
}

KSHierarchy::CategoryNode* KSHierarchy::Lookup(const char16_t* name, bool nearest) {
  CategoryNode* node = root_;
  const char16_t* text = name ? name : u"";
  for (;;) {
    if (*text == 0) return node;
    if (*text == u'.') ++text;
    if (*text == 0) return node;
    auto child = node->children.find(text);
    if (child == node->children.end()) return nearest ? node : nullptr;
    node = child->second;
    text += node->component.size();
  }
}

KSHierarchy::CategoryNode* KSHierarchy::CreatePath(const char16_t* name) {
  CategoryNode* node = Root();
  const char16_t* text = name ? name : u"";
  for (;;) {
    while (*text == u'.')
      ++text;
    if (*text == 0) return node;
    auto child = node->children.find(text);
    if (child != node->children.end()) {
      node = child->second;
    } else {
      size_t length = 0;
      while (!EndsComponent(text[length]))
        ++length;
      node = NewNode(node, text, length);
    }
    text += node->component.size();
  }
}

KSTX::KSWString KSHierarchy::FullName(const CategoryNode* node) {
  size_t total = 0;
  size_t pieces = 0;
  for (const CategoryNode* at = node; at; at = at->parent) {
    if (at->component.empty()) continue;
    total += at->component.size();
    ++pieces;
  }
  if (pieces > 1) total += pieces - 1;
  KSTX::KSWString name(allocator_);
  name.assign(total, u'.');
  size_t end = total;
  for (const CategoryNode* at = node; at; at = at->parent) {
    if (at->component.empty()) continue;
    end -= at->component.size();
    std::copy(at->component.begin(), at->component.end(), name.begin() + static_cast<ptrdiff_t>(end));
    if (end > 0) --end;
  }
  return name;
}

KSCategory* KSHierarchy::Governing(CategoryNode* node) {
  for (; node; node = node->parent)
    if (node->category) return node->category;
  return nullptr;
}

bool KSHierarchy::ExistsCategory(const char16_t* name) {
  KSKR::KSScopedLock held(lock_);
  return root_ && Lookup(name, false) != nullptr;
}

bool KSHierarchy::ExistsLayout(const char16_t* name) {
  KSKR::KSScopedLock held(lock_);
  return name ? layouts_.find(View(name)) != layouts_.end() : defaultLayout_ != nullptr;
}

bool KSHierarchy::ExistsAppender(const char16_t* name) {
  KSKR::KSScopedLock held(lock_);
  return name ? appenders_.find(View(name)) != appenders_.end() : defaultAppender_ != nullptr;
}

KSCategory* KSHierarchy::GetCategory(const char16_t* name) {
  KSKR::KSScopedLock held(lock_);
  Root();
  return Governing(Lookup(name, true));
}

KSCategory* KSHierarchy::GetCategoryCached(const char16_t* name) {
  KSKR::KSScopedLock held(lock_);
  const char16_t* key = name ? name : u"";
  auto at = std::lower_bound(cache_.begin(), cache_.end(), key,
                             [](const CacheEntry& entry, const char16_t* text) { return entry.first < text; });
  if (at != cache_.end() && at->first == key) return at->second;
  Root();
  KSCategory* category = Governing(Lookup(key, true));
  cache_.insert(at, CacheEntry(key, category));
  return category;
}

size_t KSHierarchy::GetCachedLookupCount() {
  KSKR::KSScopedLock held(lock_);
  return cache_.size();
}

// Names resolve with one leading "." skipped, and a removed category must
// leave no entry behind whatever text reached it.
void KSHierarchy::DropCached(const char16_t* prefix, const KSCategory* removed) {
  const std::u16string_view given = View(prefix);
  cache_.erase(std::remove_if(cache_.begin(), cache_.end(),
                              [&](const CacheEntry& entry) {
                                if (removed && entry.second == removed) return true;
                                if (StartsWith(entry.first, given)) return true;
                                return entry.first[0] == u'.' && StartsWith(entry.first + 1, given);
                              }),
               cache_.end());
}

KSAppender* KSHierarchy::DefaultAppender() {
  if (!defaultAppender_) {
    KSAppender* appender = KSNewObject<KSConsoleAppender>(ObjectAllocator(allocator_));
    // This repository's own default layout, whichever repository the
    // appender's constructor found.
    appender->SetLayout(DefaultLayout());
    defaultAppender_ = appender;
  }
  return defaultAppender_;
}

KSLayout* KSHierarchy::DefaultLayout() {
  if (!defaultLayout_) defaultLayout_ = KSNewObject<KSSimpleLayout>(ObjectAllocator(allocator_));
  return defaultLayout_;
}

KSAppender* KSHierarchy::GetAppender(const char16_t* name) {
  KSKR::KSScopedLock held(lock_);
  if (name) {
    auto found = appenders_.find(View(name));
    if (found != appenders_.end()) return found->second;
  }
  return DefaultAppender();
}

bool KSHierarchy::AddAppender(KSAppender* appender) {
  if (!appender) return false;
  KSKR::KSScopedLock held(lock_);
  const KSTX::KSWString& name = appender->GetName();
  if (appenders_.find(std::u16string_view(name)) != appenders_.end()) return false;
  appenders_.emplace(KSTX::KSWString(name, allocator_), appender);
  return true;
}

KSAppender* KSHierarchy::CreateAppender(const char* className, const char16_t* name) {
  if (!className) return nullptr;
  {
    KSKR::KSScopedLock held(lock_);
    auto found = appenders_.find(View(name));
    if (found != appenders_.end()) return found->second;
  }
  KSAppender* appender = CreateNamed<KSAppender>(className, ObjectAllocator(allocator_));
  if (!appender) return nullptr;
  appender->SetName(name);
  KSKR::KSScopedLock held(lock_);
  auto found = appenders_.find(View(name));
  if (found != appenders_.end()) {
    // Another thread stored one of that name meanwhile: nobody would own
    // this one.
    KSDeleteObject(appender);
    return found->second;
  }
  appenders_.emplace(KSTX::KSWString(appender->GetName(), allocator_), appender);
  return appender;
}

KSLayout* KSHierarchy::GetLayout(const char16_t* name) {
  KSKR::KSScopedLock held(lock_);
  if (name) {
    auto found = layouts_.find(View(name));
    if (found != layouts_.end()) return found->second;
  }
  return DefaultLayout();
}

bool KSHierarchy::AddLayout(KSLayout* layout) {
  if (!layout) return false;
  KSKR::KSScopedLock held(lock_);
  const KSTX::KSWString& name = layout->GetName();
  if (layouts_.find(std::u16string_view(name)) != layouts_.end()) return false;
  layouts_.emplace(KSTX::KSWString(name, allocator_), layout);
  return true;
}

KSLayout* KSHierarchy::CreateLayout(const char* className, const char16_t* name) {
  if (!className) return nullptr;
  {
    KSKR::KSScopedLock held(lock_);
    auto found = layouts_.find(View(name));
    if (found != layouts_.end()) return found->second;
  }
  KSLayout* layout = CreateNamed<KSLayout>(className, ObjectAllocator(allocator_));
  if (!layout) return nullptr;
  layout->SetName(name);
  KSKR::KSScopedLock held(lock_);
  auto found = layouts_.find(View(name));
  if (found != layouts_.end()) {
    KSDeleteObject(layout);
    return found->second;
  }
  layouts_.emplace(KSTX::KSWString(layout->GetName(), allocator_), layout);
  return layout;
}

void KSHierarchy::RemoveCategory(const char16_t* name) {
  KSKR::KSScopedLock held(lock_);
  if (!root_) return;
  CategoryNode* node = Lookup(name, false);
  if (!node || !node->category) return;
  KSCategory* category = node->category;
  node->category = nullptr;
  // A later category at the same address must get an entry of its own.
  categories_.erase(category);
  DropCached(name, category);
  KSDeleteObject(category);
}

KSCategory* KSHierarchy::CreateCategory(const char16_t* name) {
  KSKR::KSScopedLock held(lock_);
  CategoryNode* node = CreatePath(name);
  if (!node->category) NewCategory(node);
  KSCategory* category = node->category;
  categories_.emplace(category, node);
  DropCached(name, nullptr);
  DropCached(category->GetName().c_str(), nullptr);
  return category;
}

KSCategory* KSHierarchy::GetRootCategory() {
  KSKR::KSScopedLock held(lock_);
  CategoryNode* root = Root();
  if (!root->category) NewCategory(root);
  return root->category;
}

void KSHierarchy::CallAppenders(const KSLogEvent& event) {
  KSKR::KSScopedLock held(lock_);
  auto found = categories_.find(event.category);
  // An event of a category removed since it was built has nowhere to go.
  if (found == categories_.end()) return;
  for (CategoryNode* node = found->second; node; node = node->parent) {
    KSCategory* category = node->category;
    if (!category) continue;
    const bool terminating = category->IsTerminating();
    category->Append(event);
    if (terminating) break;
  }
}

uint32_t KSHierarchy::GetOptionValue() {
  KSKR::KSScopedLock held(lock_);
  return optionValue_;
}

void KSHierarchy::SetOptionValue(uint32_t value) {
  KSKR::KSScopedLock held(lock_);
  optionValue_ = value;
}

void KSHierarchy::ActivateAppenders() {
  KSUT::KSVector<KSAppender*> snapshot(allocator_);
  {
    KSKR::KSScopedLock held(lock_);
    snapshot.reserve(appenders_.size() + 1);
    if (defaultAppender_) snapshot.push_back(defaultAppender_);
    for (auto& entry : appenders_)
      snapshot.push_back(entry.second);
  }
  for (KSAppender* appender : snapshot) {
    if (appender->Activate(allocator_)) continue;
    {
      KSKR::KSScopedLock held(lock_);
      if (appender == defaultAppender_) {
        defaultAppender_ = nullptr;
      } else {
        for (auto entry = appenders_.begin(); entry != appenders_.end(); ++entry)
          if (entry->second == appender) {
            appenders_.erase(entry);
            break;
          }
      }
      // No category may keep pointing at it: deliveries hold the lock, so
      // none is using it now.
      ForgetAppender(appender);
    }
    KSDeleteObject(appender);
  }
}

void KSHierarchy::ForgetAppender(KSAppender* appender) { ForgetAppenderBelow(root_, appender); }

void KSHierarchy::ForgetAppenderBelow(CategoryNode* node, KSAppender* appender) {
  if (!node) return;
  if (node->category) node->category->RemoveAppender(appender);
  for (auto& child : node->children)
    ForgetAppenderBelow(child.second, appender);
}

void KSHierarchy::CloseAppenders() {
  KSUT::KSVector<KSAppender*> snapshot(allocator_);
  {
    KSKR::KSScopedLock held(lock_);
    snapshot.reserve(appenders_.size() + 1);
    if (defaultAppender_) snapshot.push_back(defaultAppender_);
    for (auto& entry : appenders_)
      snapshot.push_back(entry.second);
  }
  for (KSAppender* appender : snapshot)
    appender->Close();
}

void KSHierarchy::DestroyNode(CategoryNode* node) {
  if (!node) return;
  KSDeleteObject(node->category);
  node->category = nullptr;
  for (auto& child : node->children)
    DestroyNode(child.second);
  node->children.clear();
  KSDeleteObject(node);
}

} // namespace KSLG
