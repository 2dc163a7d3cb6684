// Implements KSWriterAppender: the base of appenders that write.
#include "engine/logging/appender/KSWriterAppender.h"

#include "engine/runtime/stream/KSWriter.h"
#include "engine/logging/KSLogHandle.h"
#include "engine/logging/layout/KSLayout.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

namespace KSLG {

KSWriterAppender::KSWriterAppender() : KSAppender(nullptr, nullptr, nullptr) {}

KSWriterAppender::~KSWriterAppender() { FinishWriter(); }

KSRF::KSRuntimeClass* KSWriterAppender::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<KSWriterAppender>::GetInstance();
}

void KSWriterAppender::FinishWriter() {
  if (writer_ && layout_)
    if (const char16_t* footer = layout_->GetFooter()) writer_->WriteWideString(footer);
  writer_ = nullptr;
}

void KSWriterAppender::DoAppend(const KSLogEvent& event) {
  if (!writer_) {
    KSIO::KSWriter* opened = OpenWriter();
    if (!opened) {
      if (!openFailureReported_) {
        openFailureReported_ = true;
        KSLogHandle handle(GetName().c_str());
        Error(handle, u"Failed to Open.");
      }
      return;
    }
    openFailureReported_ = false;
    writer_ = opened;
    if (layout_)
      if (const char16_t* header = layout_->GetHeader()) writer_->WriteWideString(header);
  }
  if (layout_) layout_->Format(event, *writer_);
  writer_->Flush();
}

} // namespace KSLG
