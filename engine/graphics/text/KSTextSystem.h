#pragma once
// The font side of the text system: its lock, the font registry, the default
// processing context bound to the system as its lock, the text processor,
// and the unknown-letter font registered under id -1 with its fallback
// texture (the built-in pack's when none is given). Its processor reads
// tags.
#include <cstdint>

#include "engine/graphics/text/KSFontRegistry.h"
#include "engine/graphics/text/KSGlyphVectorRenderer.h"
#include "engine/graphics/text/KSTaggedTextProcessor.h"
#include "engine/kernel/thread/KSLockRank.h"
#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/runtime/container/KSVector.h"

namespace KSGR {

class KSDrawDevice;
class KSStandardRenderStates;

// Glyph vectors waiting to be drawn: a list whose entries stay until removed
// and the current frame's vector, each entry holding one reference.
// Contract: one owner; the text system guards its batch with its build
// mutex.
class KSGlyphVectorBatch {
public:
  explicit KSGlyphVectorBatch(KSKR::KSAllocator* allocator) : list_(allocator), frame_(allocator) {}
  ~KSGlyphVectorBatch();
  KSGlyphVectorBatch(const KSGlyphVectorBatch&) = delete;
  KSGlyphVectorBatch& operator=(const KSGlyphVectorBatch&) = delete;

  // The entry's id (never 0), or 0 when the vector is null or cannot be kept.
  uint32_t AddToList(KSGlyphVector* vector);
  bool RemoveFromList(uint32_t entry);
  bool AddToFrame(KSGlyphVector* vector);
  void ClearFrame();
  // Copies both parts of the other batch, each entry with its own reference.
  void Assign(const KSGlyphVectorBatch& other);
  // The list entries first, then the frame's vectors.
  void DrawAll(KSGlyphVectorRenderer& renderer, KSDrawContext& context) const;
  size_t GetListCount() const { return list_.size(); }
  size_t GetFrameCount() const { return frame_.size(); }

private:
  struct Entry {
    uint32_t id;
    KSGlyphVector* vector;
  };
  void Clear();

  KSUT::KSVector<Entry> list_;
  KSUT::KSVector<KSGlyphVector*> frame_;
  uint32_t nextId_ = 1;
};

// Ranks of the text system's locks: the draw mutex is taken with neither of
// the others held, the build mutex before the system lock.
enum KSTextSystemLockRank : int32_t {
  KS_TEXT_LOCK_RANK_DRAW = 1,
  KS_TEXT_LOCK_RANK_BUILD = 2,
  KS_TEXT_LOCK_RANK_SYSTEM = 3,
};

// Contract: made and destroyed by one owner; the registry and the pen
// write-back may be used from several threads through the system's lock.
// Its three locks keep their ranks (checked in builds with assertions).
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

  // Drawing side (render thread). Stores the device and state set, readies
  // the glyph-vector renderer and registers the unknown-letter font with the
  // texture or, without one, with the missing-glyph texture. False when that
  // font or that texture cannot be made.
  bool Initialize(KSDrawDevice* device, KSStandardRenderStates* states, KSTexture2D* fallback);
  // Registers the unknown-letter font showing the texture, taking over one
  // reference of it; with null, showing a new missing-glyph texture. False
  // (the earlier font kept, nothing allocated) when that texture cannot be
  // made; false when the font cannot be registered.
  bool SetFontTexture(KSTexture2D* texture);
  // The image SetFontTexture(null) builds its texture from: a TPF pack, the
  // built-in "unknown_letter" one unless another is set (null restores it).
  // Kept by pointer.
  void SetMissingGlyphImage(const void* image, uint32_t size);
  const void* GetMissingGlyphImage(uint32_t* size) const;
  KSDrawDevice* GetDrawDevice() const { return device_; }
  // Lays the text out with the system's processor and draws it at once.
  void DrawText(KSDrawContext& context, const char16_t* text);
  void DrawTaggedText(KSDrawContext& context, const char16_t* text) { DrawText(context, text); }
  // Draws the batch (list, then frame) in one pass and clears the frame.
  void FlushBatch(KSDrawContext& context);
  // Batch operations, under the build mutex.
  uint32_t AddToList(KSGlyphVector* vector);
  bool RemoveFromList(uint32_t entry);
  bool AddToFrame(KSGlyphVector* vector);
  // The Begin flags of every drawing pass (0 at construction; the graphics
  // system sets 7: its shaders, blend and depth states stay the caller's).
  void SetDrawFlags(int32_t flags) { drawFlags_ = flags; }
  int32_t GetDrawFlags() const { return drawFlags_; }
  void SetRenderValue(int32_t value) { SetDrawFlags(value); }
  int32_t GetRenderValue() const { return drawFlags_; }
  KSGlyphVectorRenderer& GetGlyphVectorRenderer() { return renderer_; }

private:
  KSSamplerState11* SamplerOf(const KSTextProcessContext& context) const;

  void ForgetUnknownLetterFont();

  KSKR::KSRankedLightMutex mutex_{KS_TEXT_LOCK_RANK_SYSTEM, "KSTextSystem system lock"};
  KSKR::KSAllocator* allocator_;
  KSFontRegistry registry_;
  KSTextProcessContext context_;
  KSTaggedTextProcessor processor_;
  KSFontData* unknownLetter_ = nullptr; // the registry holds its reference
  KSGlyphVectorRenderer renderer_;
  KSGlyphVectorBatch batch_;
  KSDrawDevice* device_ = nullptr;
  KSStandardRenderStates* states_ = nullptr;
  // Build before system; draw only after both are released.
  KSKR::KSRankedLightMutex buildMutex_{KS_TEXT_LOCK_RANK_BUILD, "KSTextSystem build mutex"};
  KSKR::KSRankedLightMutex drawMutex_{KS_TEXT_LOCK_RANK_DRAW, "KSTextSystem draw mutex"};
  int32_t drawFlags_ = 0;
  const void* missingGlyphImage_;
  uint32_t missingGlyphImageSize_;
};

// The glyph text context and its glyph-vector cache are the text system and
// its batch.
using KSGlyphTextContext = KSTextSystem;
using KSGlyphVectorCache = KSGlyphVectorBatch;

// A texture from the context's missing-glyph image for its draw device, on
// the graphics object allocator with one reference; null (nothing left
// allocated) when the image or the texture creation fails.
KSTexture2D* KSCreateMissingGlyphTexture(KSTextSystem* context);

} // namespace KSGR
