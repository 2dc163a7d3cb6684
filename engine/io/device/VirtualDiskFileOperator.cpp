// Implements VirtualDiskFileOperator: a second handle on a file that another operator holds open.
#include "engine/io/device/VirtualDiskFileOperator.h"

#include "engine/io/file/KSFileEnumerator.h"
#include "engine/kernel/allocator/KSNew.h"

namespace KSIOD {

VirtualDiskFileOperator::VirtualDiskFileOperator(KSIO::KSFileOperator* target, const KSTX::KSWString& path,
                                                 KSIO::KSFileDevice* device, KSIO::KSFile* owner,
                                                 KSKR::KSAllocator* allocator)
    : KSIO::KSFileOperator(path, device, owner, allocator), target_(target) {}

KSIO::KSFileOperator* VirtualDiskFileOperator::Clone() {
  return KSNewObject<VirtualDiskFileOperator>(GetAllocator(), target_, GetPath(), GetDevice(), GetOwner(),
                                              GetAllocator());
}

KSIO::KSFileEnumerator& VirtualDiskFileOperator::CreateEnumerator(KSIO::KSFileEnumerator& out) {
  if (target_) return target_->CreateEnumerator(out);
  out.Assign(nullptr, KSTX::KSWString(GetAllocator()));
  return out;
}

} // namespace KSIOD
