#pragma once
// The records that both a draw-plan entity's append op and a command
// entity's parameter command carry: the reader that bounds every field by
// the command's payload, and the flush and tiled-target records read into
// values that own their data (no pointer into the command buffer survives).
#include <cstdint>

#include "engine/graphics/plan/HGDrawPlan.h"
#include "engine/graphics/system/HGCommandBuffer.h"

namespace KSHG {

// Reads the fields of one record; the first one that does not fit fails the
// rest.
class HGDrawPlanRecordReader {
public:
  explicit HGDrawPlanRecordReader(HGCommandBuffer& reader) : reader_(reader) {}
  uint32_t U32() { return Get<uint32_t>(4); }
  float Float() { return Get<float>(4); }
  uint8_t Byte() { return Get<uint8_t>(1); }
  HGTargetRect Rect() { return Get<HGTargetRect>(4); }
  template <class T> T Get(uint64_t alignment) {
    T value{};
    if (ok_ && !reader_.Read(value, alignment)) ok_ = false;
    return value;
  }
  // True when the value follows (its absent byte is 0).
  bool Present() { return Byte() == 0 && ok_; }
  bool Ok() const { return ok_; }

private:
  HGCommandBuffer& reader_;
  bool ok_ = true;
};

struct HGDrawPlanFlushRecord {
  uint32_t surface = 0;
  uint32_t texture = 0;
  uint32_t flag = 0;
  bool hasRect = false;
  bool hasPoint = false;
  bool hasParam = false;
  HGTargetRect rect{};
  HGTargetPoint point{};
  uint32_t mipLevel = 0;
  uint32_t sliceOrFace = 0;
  // The block's colour pointer, when set, points at `color` of this record.
  HGFlushParameters param{};
  float color[4] = {};
  uint8_t isAsync = 0;
};

struct HGDrawPlanTilingRecord {
  uint32_t colour = 0;
  uint32_t depth = 0;
  uint32_t resolveColour = 0;
  uint32_t resolveDepth = 0;
  uint32_t count = 0;
  HGTilingParameters tiling{};
  HGTilingParameters resolve{};
  float tilingColor[4] = {};
  float resolveColor[4] = {};
  uint32_t clearParam[3] = {};
  HGTargetRect tilingRects[kHGDrawPlanMaxTiles] = {};
  HGTargetRect resolveRects[kHGDrawPlanMaxTiles] = {};
};

// False when the record does not fit its payload. The records keep pointers
// into themselves: read into the object that is used, never copy it.
bool HGReadDrawPlanFlushRecord(HGCommandBuffer& reader, HGDrawPlanFlushRecord& out);
// Also false for more than 16 tiles (logged).
bool HGReadDrawPlanTilingRecord(HGCommandBuffer& reader, HGDrawPlanTilingRecord& out);

} // namespace KSHG
