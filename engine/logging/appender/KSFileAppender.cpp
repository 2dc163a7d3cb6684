// Implements KSFileAppender: an appender to a log file, opened (and emptied, unless appending) by the first event.
#include "engine/logging/appender/KSFileAppender.h"

#include <string_view>

#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/logging/KSLogEvent.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

namespace KSLG {

namespace {

size_t ExtensionStart(std::u16string_view path) {
  for (size_t i = path.size(); i-- > 0;) {
    if (path[i] == u'.') return i;
    if (path[i] == u'/' || path[i] == u'\\') break;
  }
  return path.size();
}

bool FileExists(const KSTX::KSWString& path, KSKR::KSAllocator* allocator) {
  KSIO::KSFile file(path.c_str(), allocator);
  return file.Exists();
}

} // namespace

KSTX::KSWString KSResolveDatedLogPath(const char16_t* path, const KSDateTime& when, KSKR::KSAllocator* allocator) {
  const std::u16string_view whole = path ? std::u16string_view(path) : std::u16string_view();
  const size_t at = ExtensionStart(whole);
  const KSTX::KSWString stem(whole.substr(0, at), allocator);
  const KSTX::KSWString extension(whole.substr(at), allocator);
  const int32_t year = when.GetYear();
  const int32_t month = when.GetMonth();
  const int32_t day = when.GetDay();
  const int32_t hour = when.GetHour();
  const int32_t minute = when.GetMinute();
  const int32_t second = when.GetSecond();
  KSTX::KSWString candidate(allocator);
  candidate.Format(u"%s_%04d%02d%02d_%02d%02d%02d%s", stem.c_str(), year, month, day, hour, minute, second,
                   extension.c_str());
  for (int32_t n = 0; FileExists(candidate, allocator); ++n)
    candidate.Format(u"%s_%04d%02d%02d_%02d%02d%02d_%d%s", stem.c_str(), year, month, day, hour, minute, second, n,
                     extension.c_str());
  return candidate;
}

KSFileAppender::KSFileAppender() : file_(KSGetRuntimeHeapAllocator()), outputWriter_(&stream_) {}

KSFileAppender::~KSFileAppender() {
  FinishWriter();
  CloseWriter();
}

KSRF::KSRuntimeClass* KSFileAppender::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<KSFileAppender>::GetInstance();
}

void KSFileAppender::SetFilePath(const char16_t* path) {
  if (GetWriter()) {
    FinishWriter();
    CloseWriter();
  }
  KSKR::KSAllocator* allocator = file_.GetAllocator();
  if (!createDate_) {
    file_.Open(path ? path : u"", 0, false, false);
    return;
  }
  KSDateTime now;
  KSGetLogTime(now);
  const KSTX::KSWString resolved = KSResolveDatedLogPath(path, now, allocator);
  file_.Open(resolved.c_str(), 0, false, false);
}

KSIO::KSWriter* KSFileAppender::OpenWriter() {
  if (!stream_.Open(&file_, append_, false, false, buffering_)) return nullptr;
  stream_.Truncate();
  return &outputWriter_;
}

void KSFileAppender::CloseWriter() {
  if (outputWriter_.IsOpen()) outputWriter_.Close();
  ForgetWriter();
}

} // namespace KSLG
