#pragma once
// The registry of the logging service: owns every category, appender and
// layout, finds them by name and delivers events to the categories that must
// see them.
#include <cstdint>

#include "engine/kernel/allocator/KSAllocator.h"

namespace KSRF {
class KSRuntimeClass;
} // namespace KSRF

namespace KSLG {

class KSAppender;
class KSCategory;
class KSLayout;
struct KSLogEvent;

class KSCategoryRepository {
public:
  KSCategoryRepository() = default;
  KSCategoryRepository(const KSCategoryRepository&) = delete;
  KSCategoryRepository& operator=(const KSCategoryRepository&) = delete;

  virtual KSRF::KSRuntimeClass* GetRuntimeClass() const;
  virtual void SetAllocator(KSKR::KSAllocator* allocator) = 0;
  virtual KSKR::KSAllocator* GetAllocator() = 0;
  virtual bool ExistsCategory(const char16_t* name) = 0;
  virtual bool ExistsLayout(const char16_t* name) = 0;
  virtual bool ExistsAppender(const char16_t* name) = 0;
  // The category governing the name: its own, or its nearest ancestor's.
  virtual KSCategory* GetCategory(const char16_t* name) = 0;
  virtual KSCategory* FindCategory(const char16_t* name) = 0;
  // GetCategory remembered by the address of the text (for literals).
  virtual KSCategory* GetCategoryCached(const char16_t* name) = 0;
  // A name never registered gives the default appender.
  virtual KSAppender* GetAppender(const char16_t* name) = 0;
  // False for null or a name already stored (the caller keeps the appender).
  virtual bool AddAppender(KSAppender* appender) = 0;
  virtual KSAppender* CreateAppender(const char* className, const char16_t* name) = 0;
  virtual KSLayout* GetLayout(const char16_t* name) = 0;
  virtual bool AddLayout(KSLayout* layout) = 0;
  virtual KSLayout* CreateLayout(const char* className, const char16_t* name) = 0;
  virtual void RemoveCategory(const char16_t* name) = 0;
  virtual KSCategory* CreateCategory(const char16_t* name) = 0;
  virtual KSCategory* GetRootCategory() = 0;
  virtual void CallAppenders(const KSLogEvent& event) = 0;
  virtual uint32_t GetOptionValue() = 0;
  virtual void SetOptionValue(uint32_t value) = 0;
  virtual void ActivateAppenders() = 0;
  virtual void CloseAppenders() = 0;
  virtual ~KSCategoryRepository() = default;
};

} // namespace KSLG
