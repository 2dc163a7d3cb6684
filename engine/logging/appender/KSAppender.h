#pragma once
// An output of the logging service: a category hands it each event that
// passed the category's level, and it writes the event as its layout formats
// it. Created by class name, named, stored, activated and closed by the
// category repository, which owns it; the layout belongs to the repository.
#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/runtime/text/KSBasicString.h"

namespace KSRF {
class KSRuntimeClass;
} // namespace KSRF

namespace KSLG {

class KSLayout;
struct KSLogEvent;

class KSAppender {
public:
  // Null allocator: the log manager's logging allocator. The layout is the
  // repository's layout of that name (its default simple layout for null).
  KSAppender(const char16_t* name, const char16_t* layoutName, KSKR::KSAllocator* allocator);
  KSAppender(const KSAppender&) = delete;
  KSAppender& operator=(const KSAppender&) = delete;

  virtual KSRF::KSRuntimeClass* GetRuntimeClass() const;
  // False makes the repository destroy the appender.
  virtual bool Activate(KSKR::KSAllocator* allocator);
  virtual bool Close();
  virtual void DoAppend(const KSLogEvent& event) = 0;
  // Only while HasLayout().
  virtual KSLayout& GetLayout();
  virtual const KSTX::KSWString& GetName() const { return name_; }
  virtual void SetLayout(const char16_t* name);
  virtual void SetLayout(KSLayout* layout) { layout_ = layout; }
  virtual void SetName(const char16_t* text);
  virtual ~KSAppender() = default;

  bool HasLayout() const { return layout_ != nullptr; }

  KSLayout* GetLayoutPointer() const { return layout_; }

protected:
  KSLayout* layout_ = nullptr;

private:
  KSTX::KSWString name_;
};

} // namespace KSLG
