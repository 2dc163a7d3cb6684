#pragma once
// The game's screen-shot entity: the framework screen shot with a gamma
// pair for the written image, a tile index for high-quality shots and a
// name for debug-report captures, all set by commands. Each execution builds
// a capture request (a path in a capture mount and a ".bmp" writer that
// applies the gamma); this program releases it without reading the texture
// back, so no file is written.
//
// Contract: commands are recorded on the main thread and applied on the
// render thread, where the entity runs. Names are held in 63 units; a name
// never leaves its capture folder ("/", "\" and ".." are replaced).
#include <cstdint>
#include <string_view>

#include "engine/graphics/resource/HGScreenShotEntity.h"
#include "engine/runtime/stream/KSOutputStream.h"
#include "engine/runtime/KSDateTime.h"
#include "engine/runtime/text/KSFixedString.h"

namespace NS_PYRN {

enum PyrnScreenShotCommand : uint32_t {
  kPyrnCommandScreenShotGamma = 0x807C,
  kPyrnCommandScreenShotIndex = 0x807D,
  kPyrnCommandScreenShotName = 0x807E,
};
constexpr uint32_t kScreenShotNameUnits = 64;

// 256 entries: i when the two gammas are equal, else
// (i / 255) ^ (numerator / denominator) scaled to 255 and rounded.
void BuildScreenShotGammaTable(float numerator, float denominator, uint8_t table[256]);
// The game's bitmap: rows bottom-up, blue-green-red through the table
// (format 44 is stored in the other byte order; 45 to 48 carry a fourth
// byte). False, with nothing written, for other formats.
bool WritePyrnScreenShotBitmapTo(KSIO::KSOutputStream& out, const KSGR::KS_LOCKEDRECT& rect, int32_t format,
                                 uint32_t width, uint32_t height, const uint8_t table[256]);

class PyrnScreenShotEntity : public KSHG::HGScreenShotEntity {
public:
  using Name = KSTX::KSFixedString<char16_t, kScreenShotNameUnits>;

  PyrnScreenShotEntity(KSHG::HGSystem* system, uint32_t handle, uint32_t texture)
      : HGScreenShotEntity(system, handle, texture) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  bool ExecuteCustomCommand(uint32_t kind, KSHG::HGCommandBuffer& reader) override;
  // Sets the request's output path and the gamma writer; true.
  bool PrepareCapture(KSHG::HGScreenShotParams* params) override;
  bool BuildRequest(KSHG::HGScreenShotParams* params) { return PrepareCapture(params); }

  // 0 = the capture mounts; 1 and 2 = the two fixed device folders.
  static int32_t& Destination();
  // The clock the names take their date-time from (tests replace it).
  static KSDateTime (*&Clock())();

  float GetGammaNumerator() const { return gammaNumerator_; }
  float GetGammaDenominator() const { return gammaDenominator_; }
  int32_t GetHighQualityIndex() const { return highQualityIndex_; }
  const Name& GetDebugReportName() const { return debugReportName_; }
  bool IsDebugReportPending() const { return debugReportPending_ != 0; }

  // Main thread recorders. The name is cut to 63 units.
  static void SetGamma(KSHG::HGCommandBuffer& buffer, uint32_t handle, float numerator, float denominator);
  static void SetHighQualityIndex(KSHG::HGCommandBuffer& buffer, uint32_t handle, int32_t index);
  static void SetDebugReportName(KSHG::HGCommandBuffer& buffer, uint32_t handle, std::u16string_view name);

private:
  float gammaNumerator_ = 2.2f;
  float gammaDenominator_ = 1.8f;
  int32_t highQualityIndex_ = -1;
  KSDateTime savedTime_ = {};
  uint8_t debugReportPending_ = 0;
  Name debugReportName_;
};

class PyrnScreenShotEntitySeed : public KSHG::HGScreenShotEntitySeed {
public:
  using HGScreenShotEntitySeed::HGScreenShotEntitySeed;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  KSHG::HGEntity* CreateEntity(KSHG::HGSystem* system, uint32_t handle) const override;
};

} // namespace NS_PYRN
