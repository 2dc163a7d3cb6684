#pragma once
// Payload descriptions: each command kind's payload is one list of fields,
// and both the recorder and the entity that replays the command go through
// that list, so the two sides cannot drift apart. A field knows its value
// type and the alignment its item is placed at.
#include <cstdint>
#include <cstring>
#include <tuple>

#include "engine/graphics/system/HGCommandBuffer.h"

namespace KSHG {

// One item of a payload at the given alignment.
template <class T, uint64_t Alignment> struct HGField {
  using Value = T;
  static void Write(HGCommandBuffer& buffer, const T& value) { buffer.Write(value, Alignment); }
  static bool Read(HGCommandBuffer& buffer, T& value) { return buffer.Read(value, Alignment); }
};

// An address in the process, as 8 bytes at 8.
template <class Pointer> struct HGAddressField {
  using Value = Pointer;
  static void Write(HGCommandBuffer& buffer, Pointer value) {
    buffer.Write(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(value)), 8);
  }
  static bool Read(HGCommandBuffer& buffer, Pointer& value) {
    uint64_t address;
    if (!buffer.Read(address, 8)) return false;
    value = reinterpret_cast<Pointer>(static_cast<uintptr_t>(address));
    return true;
  }
};

// Bytes carried inline. Read back, data points into the payload, which lives
// only until the replay of the frame ends.
struct HGInlineBytes {
  const void* data = nullptr;
  uint64_t size = 0;
  friend bool operator==(const HGInlineBytes& a, const HGInlineBytes& b) {
    return a.size == b.size && (a.size == 0 || std::memcmp(a.data, b.data, a.size) == 0);
  }
};

// The byte count (8 bytes at 8), then the bytes at 4. A count larger than
// what is left of the payload is refused.
struct HGInlineBytesField {
  using Value = HGInlineBytes;
  static void Write(HGCommandBuffer& buffer, const HGInlineBytes& value) {
    buffer.Write(value.size, 8);
    buffer.WriteBytes(value.data, value.size, 4);
  }
  static bool Read(HGCommandBuffer& buffer, HGInlineBytes& value) {
    if (!buffer.Read(value.size, 8)) return false;
    value.data = buffer.Take(value.size, 4);
    return value.data != nullptr;
  }
};

template <class... Fields> struct HGPayloadLayout {
  using Values = std::tuple<typename Fields::Value...>;

  static void Write(HGCommandBuffer& buffer, const typename Fields::Value&... values) {
    (Fields::Write(buffer, values), ...);
  }
  // All fields or none: a payload too short for the list leaves the read
  // position where it was.
  static bool Read(HGCommandBuffer& buffer, Values& values) {
    const uint8_t* start = buffer.GetPayloadPosition();
    const bool complete = std::apply([&](auto&... value) { return (Fields::Read(buffer, value) && ...); }, values);
    if (!complete) buffer.SetPayloadPosition(start);
    return complete;
  }
};

// The payload of each command kind that has a fixed one; specialised next to
// the handler of the kind.
template <uint32_t Kind> struct HGCommandPayload;

// Records one whole command of a described kind.
template <uint32_t Kind, class... Values>
void HGRecordCommand(HGCommandBuffer& buffer, uint32_t handle, const Values&... values) {
  buffer.BeginCommand(Kind, handle);
  HGCommandPayload<Kind>::Write(buffer, values...);
  buffer.EndCommand();
}

using HGCopyPayload = HGPayloadLayout<HGAddressField<void*>, HGAddressField<const void*>>;
template <> struct HGCommandPayload<kHGCommandCopyU8> : HGCopyPayload {};
template <> struct HGCommandPayload<kHGCommandCopyU16> : HGCopyPayload {};
template <> struct HGCommandPayload<kHGCommandCopyU32> : HGCopyPayload {};
template <> struct HGCommandPayload<kHGCommandCopyU32x2> : HGCopyPayload {};
template <> struct HGCommandPayload<kHGCommandCopyU32x4> : HGCopyPayload {};
template <>
struct HGCommandPayload<kHGCommandCopyBlock>
    : HGPayloadLayout<HGAddressField<void*>, HGAddressField<const void*>, HGField<uint64_t, 8>> {};
template <> struct HGCommandPayload<kHGCommandSetU8> : HGPayloadLayout<HGAddressField<void*>, HGField<uint8_t, 1>> {};
template <> struct HGCommandPayload<kHGCommandSetU16> : HGPayloadLayout<HGAddressField<void*>, HGField<uint16_t, 2>> {};
template <> struct HGCommandPayload<kHGCommandSetU32> : HGPayloadLayout<HGAddressField<void*>, HGField<uint32_t, 4>> {};
template <>
struct HGCommandPayload<kHGCommandSetU32x2>
    : HGPayloadLayout<HGAddressField<void*>, HGField<uint32_t, 4>, HGField<uint32_t, 4>> {};
template <>
struct HGCommandPayload<kHGCommandSetU32x4>
    : HGPayloadLayout<HGAddressField<void*>, HGField<uint32_t, 4>, HGField<uint32_t, 4>, HGField<uint32_t, 4>,
                      HGField<uint32_t, 4>> {};
template <> struct HGCommandPayload<kHGCommandSetBlock> : HGPayloadLayout<HGAddressField<void*>, HGInlineBytesField> {};
template <> struct HGCommandPayload<kHGCommandNop14> : HGPayloadLayout<> {};
template <> struct HGCommandPayload<kHGCommandAddRef> : HGPayloadLayout<> {};
template <> struct HGCommandPayload<kHGCommandRelease> : HGPayloadLayout<> {};
// Two bytes that nothing reads, at 4.
template <> struct HGCommandPayload<kHGCommandSkip2> : HGPayloadLayout<HGField<uint16_t, 4>> {};
template <> struct HGCommandPayload<kHGCommandNop18> : HGPayloadLayout<> {};

} // namespace KSHG
