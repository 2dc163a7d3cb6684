#pragma once
// Declares KSStartupFileSystemBridge: what the runtime's start-up asks of the file system, answered by KSFileSystem.
#include "engine/runtime/KSStartupFileSystem.h"

namespace KSIO {

// What the runtime's start-up asks of the file system, answered by
// KSFileSystem: its alias and patch rules, the patch switch and whole files
// read through KSFile.
class KSStartupFileSystemBridge : public KSSY::KSStartupFileSystem {
public:
  // Files larger than this are treated as unreadable.
  static constexpr uint64_t kMaxFileSize = 16u << 20;

  bool SetAliasRule(std::u16string_view mount, std::u16string_view target) override;
  bool SetPatchRule(std::u16string_view mount, std::u16string_view target) override;
  void SetPatchSystemEnabled(bool enabled) override;
  bool ReadFile(std::u16string_view path, KSUT::KSVector<uint8_t>& bytes) override;
};

// Makes the bridge the runtime's start-up file system. A program that links
// the file system gets it before its runtime starts.
void KSInstallStartupFileSystemBridge();

} // namespace KSIO
