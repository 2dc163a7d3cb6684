#pragma once
#include <cstdint>
#include <string_view>

#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/runtime/text/KSBasicString.h"
#include "engine/runtime/container/KSMap.h"
#include "engine/runtime/KSStartupFileSystem.h"

namespace KSSY {

// The start-up file system until the real one exists: it keeps the rules it
// is given, so they can be inspected, and reads files of the mount "system"
// when that mount is aliased to an absolute folder of the host (start-up
// aliases it to the working directory). Every other mount is absent.
class KSRecordingFileSystem : public KSStartupFileSystem {
public:
  // Files larger than this are treated as unreadable.
  static constexpr uint64_t kMaxFileSize = 16u << 20;

  KSRecordingFileSystem();
  ~KSRecordingFileSystem() override;

  bool SetAliasRule(std::u16string_view mount, std::u16string_view target) override;
  bool SetPatchRule(std::u16string_view mount, std::u16string_view target) override;
  void SetPatchSystemEnabled(bool enabled) override;
  bool ReadFile(std::u16string_view path, KSUT::KSVector<uint8_t>& bytes) override;

  // The stored target, or false when the mount has no rule.
  bool GetAliasRule(std::u16string_view mount, KSTX::KSWString* target);
  bool GetPatchRule(std::u16string_view mount, KSTX::KSWString* target);
  size_t GetAliasRuleCount();
  size_t GetPatchRuleCount();
  bool IsPatchSystemEnabled();
  // Forgets every rule; patching back on.
  void Reset();

private:
  struct MountLess {
    using is_transparent = void;
    bool operator()(std::u16string_view a, std::u16string_view b) const { return a < b; }
  };
  using Rules = KSUT::KSMap<KSTX::KSWString, KSTX::KSWString, MountLess>;
  bool SetRule(Rules& rules, std::u16string_view mount, std::u16string_view target);
  bool GetRule(Rules& rules, std::u16string_view mount, KSTX::KSWString* target);

  KSKR::KSPlainLightMutex lock_;
  Rules aliases_;
  Rules patches_;
  bool patchSystemEnabled_ = true;
};

// The process's stand-in, created on first use and never destroyed.
KSRecordingFileSystem* KSGetRecordingFileSystem();

} // namespace KSSY
