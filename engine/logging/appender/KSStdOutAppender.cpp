// Implements KSStdOutAppender: an appender to the runtime's wide standard output; the layout's header goes out once.
#include "engine/logging/appender/KSStdOutAppender.h"

#include "engine/runtime/stream/KSOutputStreamWriter.h"
#include "engine/kernel/thread/KSSyncObject.h"
#include "engine/logging/layout/KSLayout.h"
#include "engine/runtime/KSRuntime.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"
#include "engine/runtime/stdio/KSStdOutputStream.h"

namespace KSLG {

KSStdOutAppender::KSStdOutAppender() : KSAppender(nullptr, nullptr, nullptr) {}

KSStdOutAppender::~KSStdOutAppender() {
  if (!layout_) return;
  const char16_t* footer = layout_->GetFooter();
  if (!footer) return;
  KSSY::KSStdOutputStream* output = KSSY::KSRuntime::GetInstance()->GetStdOut();
  KSIO::KSOutputStream* stream = output ? output->Lock(KSKR::KS_INFINITE, true) : nullptr;
  if (!stream) return;
  KSIO::KSOutputStreamWriter writer(stream);
  writer.WriteWideString(footer);
  writer.Flush();
  output->Unlock();
}

KSRF::KSRuntimeClass* KSStdOutAppender::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<KSStdOutAppender>::GetInstance();
}

void KSStdOutAppender::DoAppend(const KSLogEvent& event) {
  KSSY::KSStdOutputStream* output = KSSY::KSRuntime::GetInstance()->GetStdOut();
  KSIO::KSOutputStream* stream = output ? output->Lock(KSKR::KS_INFINITE, true) : nullptr;
  if (!stream) return;
  KSIO::KSOutputStreamWriter writer(stream);
  if (first_) {
    if (layout_)
      if (const char16_t* header = layout_->GetHeader()) {
        if (header[0] == 0xFEFF || header[0] == 0xFFFE) ++header;
        writer.WriteWideString(header);
      }
    first_ = false;
  }
  if (layout_) layout_->Format(event, writer);
  writer.Flush();
  output->Unlock();
}

} // namespace KSLG
