#pragma once
// The font side of the text system: its lock, the font registry, the default
// processing context bound to the system as its lock, the text processor,
// and the unknown-letter font registered under id -1 with its fallback
// texture (the built-in pack's when none is given). Its processor reads
// tags.
#include <cstdint>

#include "engine/graphics/text/KSFontRegistry.h"
#include "engine/graphics/text/KSTaggedTextProcessor.h"
#include "engine/kernel/thread/KSPlainSync.h"

namespace KSGR {

class KSDrawDevice;

// Contract: made and destroyed by one owner; the registry and the pen
// write-back may be used from several threads through the system's lock.
class KSTextSystem : public KSKR::KSSyncObject {
public:
  // Options null: the process's options.
  explicit KSTextSystem(KSKR::KSAllocator* allocator, const KSTextProcessorOptions* options = nullptr);
  ~KSTextSystem() override;

  bool IsCreated() override { return mutex_.IsCreated(); }
  int32_t Lock(int32_t timeoutMicroseconds) override { return mutex_.Lock(timeoutMicroseconds); }
  int32_t TryLock() override { return mutex_.TryLock(); }
  int32_t Unlock() override { return mutex_.Unlock(); }

  // Replaces the unknown-letter font by a new one showing the texture (none:
  // boxes without a texture); clears the replacement code. False when the
  // font cannot be made or registered.
  bool RegisterUnknownLetterFont(KSTexture2D* texture);
  // The same with a texture built from the built-in "unknown_letter" pack.
  bool RegisterBuiltInUnknownLetterFont(KSDrawDevice* device);
  // Drops the unknown-letter font, then sets the code tried before it.
  void SetReplacementCode(uint16_t code);
  void Reset();

  KSFontRegistry& GetRegistry() { return registry_; }
  KSTextProcessContext& GetDefaultContext() { return context_; }
  KSTaggedTextProcessor& GetProcessor() { return processor_; }
  KSFontData* GetUnknownLetterFont() const { return unknownLetter_; }
  KSKR::KSAllocator* GetAllocator() const { return allocator_; }

private:
  void ForgetUnknownLetterFont();

  KSKR::KSPlainLightMutex mutex_;
  KSKR::KSAllocator* allocator_;
  KSFontRegistry registry_;
  KSTextProcessContext context_;
  KSTaggedTextProcessor processor_;
  KSFontData* unknownLetter_ = nullptr; // the registry holds its reference
};

} // namespace KSGR
