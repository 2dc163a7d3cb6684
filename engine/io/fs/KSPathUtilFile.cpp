// The path utilities that ask the file system: they live with the engine
// file, below which the runtime's path texts sit.
#include "engine/io/file/KSFile.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/runtime/KSPathUtil.h"

namespace KSUT {

bool KSPathUtil::IsFile(const char16_t* path) {
  if (!path) return false;
  KSIO::KSFile file(path, 0, KSGetRuntimeHeapAllocator(), false, false);
  return file.Exists() && !file.IsDirectory();
}

bool KSPathUtil::IsDirectory(const char16_t* path) {
  if (!path) return false;
  KSIO::KSFile file(path, 0, KSGetRuntimeHeapAllocator(), false, false);
  return file.IsDirectory();
}

} // namespace KSUT
