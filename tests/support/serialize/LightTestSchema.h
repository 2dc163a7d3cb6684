#pragma once
// A light-image schema with every field kind (primitives of 1, 2, 4 and 8
// bytes, a pointer array, pointers with count fields to objects and to
// values, embedded objects, a string in the tail), in two data versions: in
// version 2 the node grows by a trailing field and the root drops its last
// code. The root is registered last, so images store it first in exchange
// for the node. BuildLightImage writes a version-1 image of three linked
// nodes with the project's test writer.
#include <cstdint>
#include <vector>

#include "engine/serialize/light/KSSerializeLightArchiver.h"
#include "tests/support/serialize/LightImageWriter.h"

namespace sztest {

struct LNode {
  uint32_t id;
  uint16_t flags;
  uint8_t tag;
  uint8_t pad;
  LNode* next;
  uint64_t big;
  float weight;
  uint32_t pad2;
  uint64_t extra; // version 2 only
};
struct LVec {
  float x, y;
};
struct LRoot {
  uint32_t nodeCount;
  uint32_t valueCount;
  LNode* nodes;
  int16_t* values;
  LVec corners[2];
  const char* name;
  uint64_t codes[2]; // version 2 keeps codes[0] only
};

inline const char kNodeKey = 0, kVecKey = 0, kRootKey = 0;

constexpr uint32_t kNodeSize1 = 32, kNodeSize2 = 40, kRootSize1 = 64, kRootSize2 = 56;

inline void RegisterLightSchema(KSSL::KSSerializeLightArchiver& archiver, int version) {
  using KSSL::KSSerializeLightArchiver;
  constexpr uint32_t none = KSSL::KS_LIGHT_NO_COUNT_FIELD;
  KSSL::KSSerializeLightClass* node = archiver.NewClass(version == 1 ? kNodeSize1 : kNodeSize2, 8, &kNodeKey);
  KSSerializeLightArchiver::AddPrimitiveField(node, {0, 4, 1, none, nullptr, 0});
  KSSerializeLightArchiver::AddPrimitiveField(node, {4, 2, 1, none, nullptr, 0});
  KSSerializeLightArchiver::AddPrimitiveField(node, {6, 1, 1, none, nullptr, 0});
  KSSerializeLightArchiver::AddPointerField(
      node, {8, 8, 1, none, &kNodeKey, KSSL::KS_LIGHT_FIELD_OBJECTS | KSSL::KS_LIGHT_FIELD_POINTER_ARRAY});
  KSSerializeLightArchiver::AddPrimitiveField(node, {16, 8, 1, none, nullptr, 0});
  KSSerializeLightArchiver::AddPrimitiveField(node, {24, 4, 1, none, nullptr, 0});
  if (version != 1) KSSerializeLightArchiver::AddPrimitiveField(node, {32, 8, 1, none, nullptr, 0});

  KSSL::KSSerializeLightClass* vec = archiver.NewClass(8, 4, &kVecKey);
  KSSerializeLightArchiver::AddPrimitiveField(vec, {0, 4, 2, none, nullptr, 0});

  KSSL::KSSerializeLightClass* root = archiver.NewClass(version == 1 ? kRootSize1 : kRootSize2, 8, &kRootKey);
  KSSerializeLightArchiver::AddPointerField(root, {8, kNodeSize1, 0, 0, &kNodeKey, KSSL::KS_LIGHT_FIELD_OBJECTS});
  KSSerializeLightArchiver::AddPointerField(root, {16, 2, 0, 4, nullptr, 0});
  KSSerializeLightArchiver::AddEmbeddedField(root, {24, 8, 2, none, &kVecKey, 0});
  KSSerializeLightArchiver::AddPointerField(root, {40, 1, 1, none, nullptr, KSSL::KS_LIGHT_FIELD_POINTER_ARRAY});
  KSSerializeLightArchiver::AddPrimitiveField(root, {48, 8, version == 1 ? 2u : 1u, none, nullptr, 0});
}

struct LightImageParts {
  LightImageWriter::Ref root, nodes[3], values, name;
};

// File classes: root, vector (no objects of its own), node.
inline std::vector<uint8_t> BuildLightImage(bool bigEndian, LightImageParts* parts = nullptr,
                                            LightImageWriter::Options options = {}) {
  options.bigEndian = bigEndian;
  LightImageWriter w(options);
  const size_t rootClass = w.AddClass(kRootSize1, 8);
  w.AddClass(8, 4);
  const size_t nodeClass = w.AddClass(kNodeSize1, 8);
  LightImageParts p;
  p.root = w.AddObject(rootClass);
  for (auto& n : p.nodes)
    n = w.AddObject(nodeClass);
  p.values = w.AddTail(6, 2);
  p.name = w.AddTail(6, 1);
  w.Set(p.root, 0, 3, 4);
  w.Set(p.root, 4, 3, 4);
  w.SetPointer(p.root, 8, p.nodes[0]);
  w.SetPointer(p.root, 16, p.values);
  w.Set(p.root, 24, 0x3F800000, 4); // corners: 1, 2, 3, 4
  w.Set(p.root, 28, 0x40000000, 4);
  w.Set(p.root, 32, 0x40400000, 4);
  w.Set(p.root, 36, 0x40800000, 4);
  w.SetPointer(p.root, 40, p.name);
  w.Set(p.root, 48, 0x1122334455667788u, 8);
  w.Set(p.root, 56, 0x99, 8);
  for (int i = 0; i < 3; ++i) {
    w.Set(p.nodes[i], 0, 100 + i, 4);
    w.Set(p.nodes[i], 4, 0xA000 + i, 2);
    w.Set(p.nodes[i], 6, 7, 1);
    if (i < 2)
      w.SetPointer(p.nodes[i], 8, p.nodes[i + 1]);
    else
      w.SetNull(p.nodes[i], 8);
    w.Set(p.nodes[i], 16, 0x0102030405060708u * (i + 1), 8);
    w.Set(p.nodes[i], 24, 0x3FC00000, 4); // 1.5
  }
  w.Set(p.values, 0, static_cast<uint16_t>(-1), 2);
  w.Set(p.values, 2, 2, 2);
  w.Set(p.values, 4, 300, 2);
  for (int i = 0; i < 5; ++i)
    w.Set(p.name, i, static_cast<uint8_t>("hello"[i]), 1);
  w.SetRegion(0, p.values, 0, 3);
  w.AddTableEntry(p.nodes[2]);
  w.AddTableNull();
  w.AddTableEntry(p.name);
  if (parts) *parts = p;
  return w.Build();
}

} // namespace sztest
