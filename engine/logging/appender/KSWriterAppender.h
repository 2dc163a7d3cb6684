#pragma once
// The base of appenders that write through a writer their subclass opens on
// the first event.
#include "engine/logging/appender/KSAppender.h"

namespace KSIO {
class KSWriter;
} // namespace KSIO

namespace KSLG {

class KSWriterAppender : public KSAppender {
public:
  KSWriterAppender();
  ~KSWriterAppender() override;

  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  void DoAppend(const KSLogEvent& event) override;

  virtual KSIO::KSWriter* OpenWriter() { return nullptr; }
  virtual void CloseWriter() {}

  KSIO::KSWriter* GetWriter() const { return writer_; }

protected:
  // Writes the layout's footer while the subclass's writer still exists;
  // subclass destructors call it first.
  void FinishWriter();
  // Drops the writer so that the next event opens one again.
  void ForgetWriter() { writer_ = nullptr; }

private:
  KSIO::KSWriter* writer_ = nullptr;
  // Set once a failure to open has been reported; cleared by an open that
  // works. An appender that reaches itself through its own name would
  // otherwise turn each report into another failure and another report.
  bool openFailureReported_ = false;
};

} // namespace KSLG
