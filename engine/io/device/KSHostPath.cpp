// Implements KSHostPath: engine paths meet the host here.
#include "engine/io/device/KSHostPath.h"

#include "engine/runtime/stream/KSStreamStatus.h"
#include "engine/runtime/text/KSUnicodeConversion.h"
#include "platform/os/fs/Directory.h"
#include "platform/os/fs/Path.h"

namespace KSIOD {

int32_t StatusOfFileError(platform::os::FileError error) {
  using platform::os::FileError;
  switch (error) {
  case FileError::None:
    return KSIO::KS_IO_OK;
  case FileError::NotFound:
    return KSIO::KS_IO_NOT_OPEN;
  case FileError::AccessDenied:
    return KSIO::KS_IO_ACCESS_DENIED;
  case FileError::OutOfMemory:
    return KSIO::KS_IO_OUT_OF_MEMORY;
  case FileError::NoSpace:
    return KSIO::KS_IO_SHORT_WRITE;
  case FileError::NotEmpty:
    return KSIO::KS_IO_FOLDER_NOT_EMPTY;
  default:
    return KSIO::KS_IO_ERROR;
  }
}

bool ToHostText(std::u16string_view text, std::string& host) {
  if (text.find(u'\0') != std::u16string_view::npos) return false;
  host.resize(text.size() * 3);
  const KSUnicodeConversionResult result = KSConvertUTF16ToUTF8(host.data(), host.size(), text.data(), text.size());
  if (result.status != KS_UNICODE_CONVERSION_OK) return false;
  host.resize(result.written);
  return true;
}

bool FromHostText(std::string_view host, KSTX::KSWString& text) {
  text.resize(host.size());
  const KSUnicodeConversionResult result = KSConvertUTF8ToUTF16(text.data(), text.size(), host.data(), host.size());
  if (result.status != KS_UNICODE_CONVERSION_OK) {
    text.clear();
    return false;
  }
  text.resize(result.written);
  return true;
}

bool ToExistingHostPath(std::u16string_view path, std::string& host) {
  std::string exact;
  if (!ToHostText(path, exact)) return false;
  platform::os::ResolvePathCase(exact, host);
  return true;
}

bool MakeFullPath(KSTX::KSWString& path) {
  std::string host;
  std::string full;
  KSTX::KSWString result(path.GetAllocator());
  if (!ToHostText(path, host) || !platform::os::ResolveFullPath(host, full) || !FromHostText(full, result))
    return false;
  const KSCharacterCode encoding = path.GetCharacterCode();
  path = result;
  path.SetCharacterCode(encoding);
  return true;
}

} // namespace KSIOD
