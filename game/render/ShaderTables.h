#pragma once
// The built-in shader tables: which named vertex, fragment and compute
// program goes into which slot of the shader manager (names composed from a
// family format and fixed suffixes), the vertex declarations, the shader
// sets built from program, declaration and context slots, and the names
// under which materials find a set. Slot and set numbers are an interface:
// materials, draw entities and filters address them by number, so the
// numbering and block layout here are binding; the programs themselves come
// from the shader bundles. Builds on the shader manager's record and
// element types.
//
// The tables are constant data; the builders only call the visitor or sink
// they are given, so the loading step and tests share them. Thread-free.
#include <cstdint>

#include "engine/graphics/device/KSVertexDeclaration.h"
#include "game/render/ShaderMan.h"

namespace NS_PYRN {

enum class ShaderProgramSpace : uint8_t { Vertex, Fragment, Compute };

// Long enough for every composed name, terminator included.
constexpr int32_t kShaderProgramNameMax = 64;

// Called once per filled slot, in ascending slot order; name is only valid
// during the call.
using ShaderProgramNameVisitor = void (*)(void* context, int32_t slot, const char16_t* name);
void VisitShaderProgramNames(ShaderProgramSpace space, ShaderProgramNameVisitor visit, void* context);
// The name of one slot; false (out empty) for a slot the tables leave empty.
bool ComposeShaderProgramName(ShaderProgramSpace space, int32_t slot, char16_t (&out)[kShaderProgramNameMax]);

// Compute slots in the order their entities are published; slot 4 is empty.
constexpr int32_t kComputePublishOrder[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15, 12, 13};

// Where the declaration and set builders send what they build.
class ShaderTableSink {
public:
  virtual ~ShaderTableSink() = default;
  // instanced: the declaration at index + 32 with the per-instance elements
  // appended by the manager.
  virtual void Declaration(int32_t index, const KSGR::KSVertexElement* elements, int32_t count, bool instanced) = 0;
  // exact: no fallback permutations are filled.
  virtual void Set(int32_t setIndex, int32_t contextSlot, const ShaderProgramRecord* records, int32_t count,
                   bool exact) = 0;
};

// Declarations 1-41, 42-57 (instanced forms of 10-25) and 74-80 in their
// creation order.
void BuildShaderDeclarations(ShaderTableSink& sink);
// The loading step's set groups, one per update.
void BuildBasicShaderSets(ShaderTableSink& sink);
void BuildMaterialShaderSets(ShaderTableSink& sink);
void BuildGhostShaderSets(ShaderTableSink& sink);
void BuildFaceEyeShaderSets(ShaderTableSink& sink);
void BuildShadowDepthShaderSets(ShaderTableSink& sink);
void BuildVelocityShaderSets(ShaderTableSink& sink);
void BuildDebugShaderSets(ShaderTableSink& sink);

// The set-name table, in registration order; name is only valid during
// the call.
using ShaderSetNameVisitor = void (*)(void* context, const char16_t* name, int32_t setIndex);
void VisitShaderSetNames(ShaderSetNameVisitor visit, void* context);

constexpr int32_t kBuiltInShaderSetCount = 3444;
constexpr int32_t kBuiltInShaderSetNameCount = 142;

} // namespace NS_PYRN
