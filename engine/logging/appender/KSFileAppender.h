#pragma once
// An appender to a log file, opened (and emptied, unless appending) by the
// first event. With the create-date switch the file name carries the date
// and time of SetFilePath, numbered when such a file exists already.
#include "engine/io/file/KSFile.h"
#include "engine/io/file/KSFileOutputStream.h"
#include "engine/runtime/stream/KSOutputStreamWriter.h"
#include "engine/logging/appender/KSWriterAppender.h"

namespace KSLG {

class KSFileAppender : public KSWriterAppender {
public:
  KSFileAppender();
  ~KSFileAppender() override;

  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  KSIO::KSWriter* OpenWriter() override;
  void CloseWriter() override;

  // Binds the file; an open file is closed first, and the next event opens
  // the new one.
  void SetFilePath(const char16_t* path);
  const char16_t* GetFilePath() const { return file_.GetPath().c_str(); }
  void SetCreateDate(bool createDate) { createDate_ = createDate; }
  void SetEnableBuffering(bool buffering) { buffering_ = buffering; }
  void SetAppend(bool append) { append_ = append; }

private:
  KSIO::KSFile file_;
  KSIO::KSFileOutputStream stream_;
  KSIO::KSOutputStreamWriter outputWriter_;
  bool append_ = false;
  bool createDate_ = false;
  bool buffering_ = true;
};

// The name a dated log file gets: "<stem>_YYYYMMDD_hhmmss<extension>", or
// with "_<n>" before the extension for the first n from 0 whose file does
// not exist. The extension runs from the last "." when no separator follows.
KSTX::KSWString KSResolveDatedLogPath(const char16_t* path, const KSDateTime& when, KSKR::KSAllocator* allocator);

} // namespace KSLG
