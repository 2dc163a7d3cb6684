// This file implements the shader manager: program slots, constants and
// contexts, vertex declarations and their summaries, shader sets from
// program records, the name table and the per-frame commands.
#include "game/render/ShaderMan.h"

#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "engine/graphics/entity/HGBasicCommands.h"
#include "engine/graphics/entity/HGEntityFactory.h"
#include "engine/graphics/resource/HGVertexEntity.h"
#include "engine/graphics/system/HGSystem.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/KSPanic.h"
#include "engine/runtime/KSTrace.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"
#include "game/render/DrawEnvMan.h"
#include "game/render/PyrnShaderConstantEntity.h"
#include "game/render/PyrnShaderSetEntity.h"
#include "game/res/ResMan.h"
#include "game/sys/MemoryDomain.h"

KS_RUNTIME_CLASS(NS_PYRN::ShaderResCap, "ShaderResCap");
KS_RUNTIME_CLASS_BASE(NS_PYRN::ShaderResCap, NS_PYRN::ResCap);

namespace NS_PYRN {

namespace {

constexpr const char* kSource = "ShaderMan.cpp";
constexpr const char* kTrace = "ShaderMan";

constexpr uint32_t kSemanticPosition = 0;
constexpr uint32_t kSemanticNormal = 3;
constexpr uint32_t kSemanticColor = 10;
constexpr uint32_t kLastFormatId = 47;
constexpr int32_t kStreamCount = 4;
constexpr int32_t kInstanceElementCount = 8;

KSKR::KSAllocator* MainHeap() { return g_MemoryDomainAllocator[MD_MAIN]; }

bool InRange(int32_t value, int32_t count) { return value >= 0 && value < count; }

uint32_t ElementSize(uint32_t formatId) {
  switch (formatId) {
  case 1:
  case 5:
  case 8:
  case 11:
  case 14:
  case 22:
  case 24:
  case 26:
  case 28:
  case 46:
    return 8;
  case 2:
    return 12;
  case 3:
  case 6:
  case 9:
  case 12:
  case 15:
    return 16;
  default:
    return formatId <= kLastFormatId ? 4 : 0;
  }
}

// Stream 1, four floats per element, per instance, step rate 1: colour, UV,
// and the current and previous 3x4 instance matrices.
constexpr KSGR::KSVertexElement InstanceElement(uint32_t offset, uint32_t semantic, uint32_t index) {
  return KSGR::KSVertexElement{1, offset, 3, semantic, index, 1, {0, 0, 0}, 1};
}
constexpr KSGR::KSVertexElement kInstanceElements[kInstanceElementCount] = {
    InstanceElement(0, 14, 0),  InstanceElement(16, 15, 0), InstanceElement(32, 16, 0), InstanceElement(48, 16, 1),
    InstanceElement(64, 16, 2), InstanceElement(80, 17, 0), InstanceElement(96, 17, 1), InstanceElement(112, 17, 2),
};

} // namespace

bool SummarizeVertexLayout(const KSGR::KSVertexElement* elements, int32_t count, ShaderVertexLayout* layout) {
  *layout = ShaderVertexLayout{};
  uint32_t counters[kStreamCount] = {};
  for (int32_t i = 0; i < count; ++i) {
    const KSGR::KSVertexElement& element = elements[i];
    if (element.inputSlot >= kStreamCount) {
      *layout = ShaderVertexLayout{};
      return false;
    }
    const auto stream = static_cast<uint8_t>(element.inputSlot);
    const auto offset = static_cast<uint8_t>(counters[stream]);
    if (element.semanticId == kSemanticPosition) {
      layout->positionStream = stream;
      layout->positionOffset = offset;
    } else if (element.semanticId == kSemanticNormal) {
      layout->normalStream = stream;
      layout->normalOffset = offset;
    } else if (element.semanticId == kSemanticColor) {
      layout->colorStream = stream;
      layout->colorOffset = offset;
    }
    counters[stream] += ElementSize(element.formatId);
  }
  for (int32_t s = 0; s < kStreamCount; ++s)
    layout->strides[s] = static_cast<uint8_t>(counters[s]);
  return true;
}

KSRF::KSRuntimeClass* ShaderResCap::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<ShaderResCap>::GetInstance();
}

// Creation and teardown.

void ShaderMan::Create() {
  if (instance_) KS_PANIC(kSource, __LINE__, "ShaderMan::Create: the shader manager exists already.");
  ShaderMan* made = KSNewObject<ShaderMan>(MainHeap(), GetResGraphicsSystem());
  if (!made) return;
  if (!made->IsReady()) {
    KSDeleteObject(made);
    return;
  }
  instance_ = made;
  // The draw environment keeps the render-side entities of the managers by
  // slot; without one (tests of the manager alone) nothing is registered.
  if (DrawEnvMan* environment = GetDrawEnvMan()) environment->RegisterEntity(kShaderManDrawEnvSlot, made->entity_);
}

void ShaderMan::Destroy() {
  if (!instance_) return;
  if (DrawEnvMan* environment = GetDrawEnvMan()) environment->UnregisterEntity(kShaderManDrawEnvSlot);
  KSDeleteObject(std::exchange(instance_, nullptr));
}

ShaderMan::ShaderMan(KSHG::HGSystem* system) : system_(system) {
  // The table first: a heap that throws here leaves no entity behind.
  names_.TryInit(MainHeap(), MainHeap(), kShaderNameBucketCount, 0);
  if (system_) entity_ = KSHG::HGRecordCreate<ShaderManEntitySeed>(system_, {});
}

ShaderMan::~ShaderMan() {
  if (KSHG::HGCommandBuffer* commands = Commands()) {
    for (int32_t i = 0; i < kShaderSetCount; ++i)
      if (sets_[i]) RecordIndexCommand(kShaderManCommandReleaseShaderSet, i);
    for (int32_t i = 0; i < kShaderContextSlotCount; ++i)
      if (contexts_[i]) RecordIndexCommand(kShaderManCommandReleaseShaderContext, i);
    for (uint32_t declaration : declarations_)
      if (declaration) KSHG::RecordRelease(*commands, declaration);
    for (int32_t i = 0; i < kShaderConstantSlotCount; ++i)
      if (constants_[i]) RecordIndexCommand(kShaderManCommandReleaseShaderConstant, i);
  }
  for (int32_t i = 0; i < kFragmentProgramSlotCount; ++i)
    if (fragmentPrograms_[i] && FpoMan::Exists()) FpoMan::Release(std::exchange(fragmentPrograms_[i], nullptr));
  for (int32_t i = 0; i < kVertexProgramSlotCount; ++i)
    if (vertexPrograms_[i] && VpoMan::Exists()) VpoMan::Release(std::exchange(vertexPrograms_[i], nullptr));
  for (int32_t i = 0; i < kComputeProgramSlotCount; ++i)
    if (computePrograms_[i] && CpoMan::Exists()) CpoMan::Release(std::exchange(computePrograms_[i], nullptr));
  if (KSHG::HGCommandBuffer* commands = Commands(); commands && entity_) KSHG::RecordRelease(*commands, entity_);
  FreeNames();
}

void ShaderMan::FreeNames() {
  // The capsules are the manager's own: freeing only the buckets would lose
  // them and their names.
  std::vector<ResCap*> chain;
  for (uint32_t bucket = 0; names_.HasBuckets() && bucket < names_.GetBucketCount(); ++bucket) {
    chain.clear();
    names_.CollectBucket(chain, bucket);
    for (ResCap* capsule : chain) {
      names_.Unlink(capsule);
      KSDeleteObject(capsule);
    }
  }
  names_.FreeBuckets();
}

KSHG::HGCommandBuffer* ShaderMan::Commands() const { return system_ ? &system_->GetCommandBuffer() : nullptr; }

void ShaderMan::RecordSlotCommand(uint32_t kind, uint32_t handle, int32_t slot) {
  KSHG::HGCommandBuffer* commands = Commands();
  if (!commands || !entity_) return;
  commands->BeginCommand(kind, entity_);
  // Both words in one reservation: a load records thousands of these.
  const uint32_t words[2] = {handle, static_cast<uint32_t>(slot)};
  std::memcpy(commands->Reserve(sizeof words, 4), words, sizeof words);
  commands->EndCommand();
}

void ShaderMan::RecordIndexCommand(uint32_t kind, int32_t index) {
  KSHG::HGCommandBuffer* commands = Commands();
  if (!commands || !entity_) return;
  commands->BeginCommand(kind, entity_);
  commands->Write(index, 4);
  commands->EndCommand();
}

void ShaderMan::UpdateFrame() {
  ShaderMan* self = instance_;
  KSHG::HGCommandBuffer* commands = self ? self->Commands() : nullptr;
  if (!commands) return;
  for (int32_t i = 0; i < kShaderConstantSlotCount; ++i)
    if (self->constants_[i] && self->constantFrame_[i]) RecordShaderConstantUpdate(*commands, self->constants_[i]);
  for (int32_t i = 0; i < kShaderContextSlotCount; ++i) {
    if (self->contexts_[i] && self->contextFrame_[i]) {
      commands->BeginCommand(kPyrnCommandShaderContextUpdate, self->contexts_[i]);
      commands->EndCommand();
    }
  }
}

// Programs.

namespace {

template <class T, int32_t N> T& Slot(T (&table)[N], int32_t slot, const char* operation) {
  if (!InRange(slot, N)) KS_PANIC(kSource, __LINE__, "ShaderMan::%s: slot %d outside 0 to %d.", operation, slot, N - 1);
  return table[slot];
}

template <class Man, class Cap> void StoreProgram(Cap*& slot, Cap* capsule) {
  if (capsule) Man::AddRef(capsule);
  if (Cap* previous = std::exchange(slot, capsule)) Man::Release(previous);
}

template <class Man, class Cap> void ReleaseProgram(Cap*& slot) {
  if (Cap* previous = std::exchange(slot, nullptr)) Man::Release(previous);
}

} // namespace

void ShaderMan::SetVertexProgram(int32_t slot, VpoResCap* capsule) {
  StoreProgram<VpoMan>(Slot(vertexPrograms_, slot, "SetVertexProgram"), capsule);
  vertexShaders_[slot] = capsule ? capsule->GetVertexShaderHandle() : 0;
}
void ShaderMan::SetFragmentProgram(int32_t slot, FpoResCap* capsule) {
  StoreProgram<FpoMan>(Slot(fragmentPrograms_, slot, "SetFragmentProgram"), capsule);
  fragmentShaders_[slot] = capsule ? capsule->GetFragmentShaderHandle() : 0;
}
void ShaderMan::SetComputeProgram(int32_t slot, CpoResCap* capsule) {
  StoreProgram<CpoMan>(Slot(computePrograms_, slot, "SetComputeProgram"), capsule);
}
void ShaderMan::ReleaseVertexProgram(int32_t slot) {
  ReleaseProgram<VpoMan>(Slot(vertexPrograms_, slot, "ReleaseVertexProgram"));
  vertexShaders_[slot] = 0;
}
void ShaderMan::ReleaseFragmentProgram(int32_t slot) {
  ReleaseProgram<FpoMan>(Slot(fragmentPrograms_, slot, "ReleaseFragmentProgram"));
  fragmentShaders_[slot] = 0;
}
void ShaderMan::ReleaseComputeProgram(int32_t slot) {
  ReleaseProgram<CpoMan>(Slot(computePrograms_, slot, "ReleaseComputeProgram"));
}
VpoResCap* ShaderMan::GetVertexProgram(int32_t slot) const {
  return InRange(slot, kVertexProgramSlotCount) ? vertexPrograms_[slot] : nullptr;
}
FpoResCap* ShaderMan::GetFragmentProgram(int32_t slot) const {
  return InRange(slot, kFragmentProgramSlotCount) ? fragmentPrograms_[slot] : nullptr;
}
CpoResCap* ShaderMan::GetComputeProgram(int32_t slot) const {
  return InRange(slot, kComputeProgramSlotCount) ? computePrograms_[slot] : nullptr;
}

void ShaderMan::PublishComputeProgram(int32_t slot) {
  if (CpoResCap* capsule = Slot(computePrograms_, slot, "PublishComputeProgram"))
    RecordSlotCommand(kShaderManCommandSetComputeShader, capsule->GetComputeShaderHandle(), slot);
}

// Constants and contexts.

void ShaderMan::SetShaderConstant(int32_t slot, uint32_t handle) {
  Slot(constants_, slot, "SetShaderConstant") = handle;
  constantFrame_[slot] = 0;
  RecordSlotCommand(kShaderManCommandSetShaderConstant, handle, slot);
}
void ShaderMan::SetFrameShaderConstant(int32_t slot, uint32_t handle) {
  Slot(constants_, slot, "SetFrameShaderConstant") = handle;
  constantFrame_[slot] = 1;
  RecordSlotCommand(kShaderManCommandSetShaderConstant, handle, slot);
}
void ShaderMan::SetShaderContext(int32_t slot, uint32_t handle) {
  Slot(contexts_, slot, "SetShaderContext") = handle;
  contextFrame_[slot] = 0;
  RecordSlotCommand(kShaderManCommandSetShaderContext, handle, slot);
}
void ShaderMan::SetFrameShaderContext(int32_t slot, uint32_t handle) {
  Slot(contexts_, slot, "SetFrameShaderContext") = handle;
  contextFrame_[slot] = 1;
  RecordSlotCommand(kShaderManCommandSetShaderContext, handle, slot);
}
uint32_t ShaderMan::GetShaderConstantHandle(int32_t slot) const {
  return InRange(slot, kShaderConstantSlotCount) ? constants_[slot] : 0;
}
uint32_t ShaderMan::GetShaderContextHandle(int32_t slot) const {
  return InRange(slot, kShaderContextSlotCount) ? contexts_[slot] : 0;
}

// Declarations.

void ShaderMan::CreateVertexDeclaration(int32_t index, const KSGR::KSVertexElement* elements, int32_t count) {
  ShaderVertexLayout layout;
  const bool fits = InRange(index, kVertexDeclarationCount) && count >= 0 &&
                    count <= KSGR::KSVertexDeclaration::kMaxElements && (count == 0 || elements);
  if (!fits || !SummarizeVertexLayout(elements, count, &layout)) {
    ++refusals_.declarations;
    KSTraceCategory(kTrace, "vertex declaration %d refused: %s", index,
                    fits ? "an element names a stream outside 0 to 3" : "index or element count out of range");
    return;
  }
  KSHG::HGCommandBuffer* commands = Commands();
  if (declarations_[index] && commands) KSHG::RecordRelease(*commands, declarations_[index]);
  declarations_[index] = 0;
  layouts_[index] = layout;
  KSGR::KSDrawDevice* device = system_ ? system_->GetDrawDevice() : nullptr;
  auto* declaration = device ? KSGR::KSNewGfxObject<KSGR::KSVertexDeclaration>(nullptr, device) : nullptr;
  if (!declaration) return;
  if (declaration->Create(elements, count))
    declarations_[index] = KSHG::CreateVertexDeclarationEntity(system_, declaration);
  else
    KSTraceCategory(kTrace, "vertex declaration %d: the device refused its elements", index);
  declaration->Unref();
}

void ShaderMan::CreateInstancedVertexDeclaration(int32_t index, const KSGR::KSVertexElement* elements, int32_t count) {
  constexpr int32_t kRoom = KSGR::KSVertexDeclaration::kMaxElements - kInstanceElementCount;
  if (!InRange(index + kInstancedDeclarationOffset, kVertexDeclarationCount) || index < 0 || count < 0 ||
      count > kRoom || (count > 0 && !elements)) {
    ++refusals_.declarations;
    KSTraceCategory(kTrace, "instanced vertex declaration %d refused: index or element count out of range", index);
    return;
  }
  KSGR::KSVertexElement combined[KSGR::KSVertexDeclaration::kMaxElements];
  for (int32_t i = 0; i < count; ++i)
    combined[i] = elements[i];
  for (int32_t i = 0; i < kInstanceElementCount; ++i)
    combined[count + i] = kInstanceElements[i];
  CreateVertexDeclaration(index + kInstancedDeclarationOffset, combined, count + kInstanceElementCount);
}

int32_t ShaderMan::FindVertexDeclarationIndex(uint32_t handle) const {
  if (!handle) return 0;
  for (int32_t i = kVertexDeclarationCount - 1; i >= 0; --i)
    if (declarations_[i] == handle) return i;
  return 0;
}

uint32_t ShaderMan::GetVertexDeclarationHandle(int32_t index) const {
  return InRange(index, kVertexDeclarationCount) ? declarations_[index] : 0;
}

ShaderVertexLayout ShaderMan::GetVertexLayout(int32_t index) const {
  return InRange(index, kVertexDeclarationCount) ? layouts_[index] : ShaderVertexLayout{};
}

// Sets.

uint32_t ShaderMan::CreateShaderSet(int32_t setIndex, int32_t contextSlot, const ShaderProgramRecord* records,
                                    int32_t count) {
  return BuildShaderSet(setIndex, contextSlot, records, count, true);
}

uint32_t ShaderMan::CreateShaderSetExact(int32_t setIndex, int32_t contextSlot, const ShaderProgramRecord* records,
                                         int32_t count) {
  return BuildShaderSet(setIndex, contextSlot, records, count, false);
}

void ShaderMan::RefuseRecord(int32_t setIndex, const ShaderProgramRecord& r) {
  ++refusals_.records;
  KSTraceCategory(kTrace,
                  "shader set %d: record refused (permutation %d, declarations %d and %d, vertex programs %d and "
                  "%d, fragment program %d)",
                  setIndex, r.permutation, r.declaration, r.edgeDeclaration, r.vertexProgram, r.edgeVertexProgram,
                  r.fragmentProgram);
}

// Inlined into the set loop: a load resolves some twelve thousand records.
[[gnu::always_inline]] inline ShaderMan::RecordOutcome
ShaderMan::ResolveRecord(const ShaderProgramRecord& record, PyrnShaderSet_WithMultiStreamEdgeEntitySeed& seed) const {
  // Each field read once: to the compiler the seed's stores might overlap
  // the record and force it to read the fields again.
  const int32_t permutation = record.permutation;
  const int32_t declaration = record.declaration;
  const int32_t edgeDeclaration = record.edgeDeclaration;
  const int32_t vertexProgram = record.vertexProgram;
  const int32_t fragmentProgram = record.fragmentProgram;
  const int32_t edgeVertexProgram = record.edgeVertexProgram;
  if (!InRange(permutation, kShaderPermutationCount) || !InRange(declaration, kVertexDeclarationCount) ||
      !InRange(edgeDeclaration, kVertexDeclarationCount) || !InRange(vertexProgram, kVertexProgramSlotCount) ||
      !InRange(fragmentProgram, kFragmentProgramSlotCount) || !InRange(edgeVertexProgram, kVertexProgramSlotCount))
    return RecordOutcome::Refused;
  // Every field is checked above: the seed's unchecked accessors are safe.
  KSHG::HGShaderStage& stage = seed.Stage(permutation);
  const uint32_t vertexShader = vertexShaders_[vertexProgram];
  if (!vertexShader) {
    // Without its vertex program the permutation would draw with nothing
    // sensible bound: it stays empty and draws with it are skipped.
    stage = {};
    seed.EdgeDeclaration(permutation) = 0;
    seed.EdgeVertexShader(permutation) = 0;
    return RecordOutcome::EmptyProgram;
  }
  stage = {declarations_[declaration], vertexShader, fragmentShaders_[fragmentProgram]};
  seed.EdgeDeclaration(permutation) = declarations_[edgeDeclaration];
  seed.EdgeVertexShader(permutation) = edgeVertexProgram != 0 ? vertexShaders_[edgeVertexProgram] : vertexShader;
  return RecordOutcome::Written;
}

namespace {

void CopyTriple(PyrnShaderSet_WithMultiStreamEdgeEntitySeed& seed, int32_t to, int32_t from) {
  seed.Stage(to) = seed.Stage(from);
}

void CopyEdge(PyrnShaderSet_WithMultiStreamEdgeEntitySeed& seed, int32_t to, int32_t from) {
  seed.EdgeDeclaration(to) = seed.EdgeDeclaration(from);
  seed.EdgeVertexShader(to) = seed.EdgeVertexShader(from);
}

// Shadow permutations 30 and 31 and translucent 25 borrow from 0, 4 and 24
// where the records left them without a declaration.
void ApplyFallbacks(PyrnShaderSet_WithMultiStreamEdgeEntitySeed& seed) {
  if (!seed.Stage(30).declaration) CopyTriple(seed, 30, 0);
  if (!seed.Stage(31).declaration) CopyTriple(seed, 31, 4);
  if (!seed.EdgeDeclaration(30)) CopyEdge(seed, 30, 0);
  if (!seed.EdgeDeclaration(31)) CopyEdge(seed, 31, 4);
  if (!seed.Stage(25).declaration) {
    CopyTriple(seed, 25, 24);
    if (!seed.EdgeDeclaration(25)) CopyEdge(seed, 25, 24);
  }
}

} // namespace

void ShaderMan::FillShaderSet(int32_t setIndex, const ShaderProgramRecord* records, int32_t count, bool fallbacks,
                              PyrnShaderSet_WithMultiStreamEdgeEntitySeed& seed) {
  int32_t empty = 0;
  for (int32_t i = 0; i < count; ++i) {
    const RecordOutcome outcome = ResolveRecord(records[i], seed);
    if (outcome == RecordOutcome::Written) [[likely]]
      continue;
    if (outcome == RecordOutcome::EmptyProgram)
      ++empty;
    else
      RefuseRecord(setIndex, records[i]);
  }
  if (empty) {
    refusals_.emptyPermutations += empty;
    KSTraceCategory(kTrace, "shader set %d: %d record(s) name an empty vertex program; those permutations stay empty",
                    setIndex, empty);
  }
  if (fallbacks) ApplyFallbacks(seed);
}

uint32_t ShaderMan::BuildShaderSet(int32_t setIndex, int32_t contextSlot, const ShaderProgramRecord* records,
                                   int32_t count, bool fallbacks) {
  if (!InRange(setIndex, kShaderSetCount) || !InRange(contextSlot, kShaderContextSlotCount) || count < 0 ||
      (count > 0 && !records)) {
    ++refusals_.sets;
    KSTraceCategory(kTrace, "shader set %d refused: set index, context slot %d or record count %d out of range",
                    setIndex, contextSlot, count);
    return 0;
  }
  if (!Commands()) {
    // Nothing can be recorded, but the records are checked and counted all
    // the same.
    PyrnShaderSet_WithMultiStreamEdgeEntitySeed seed(contexts_[contextSlot]);
    FillShaderSet(setIndex, records, count, fallbacks, seed);
    return 0;
  }
  // A set built again replaces the old one, whose entry would otherwise keep
  // its entity for ever.
  if (sets_[setIndex]) RecordIndexCommand(kShaderManCommandReleaseShaderSet, setIndex);
  // The seed is filled where the create command holds it: building it
  // elsewhere and copying its 656 bytes in would double the work of a load
  // that makes thousands of sets. Filling records nothing, so the seed is
  // complete before the next command.
  uint32_t handle = 0;
  PyrnShaderSet_WithMultiStreamEdgeEntitySeed* seed =
      RecordPyrnShaderSetEntity(system_, contexts_[contextSlot], &handle);
  FillShaderSet(setIndex, records, count, fallbacks, *seed);
  sets_[setIndex] = handle;
  RecordSlotCommand(kShaderManCommandSetShaderSet, handle, setIndex);
  return handle;
}

uint32_t ShaderMan::GetShaderSetHandle(int32_t setIndex) const {
  return InRange(setIndex, kShaderSetCount) ? sets_[setIndex] : 0;
}

uint32_t ShaderMan::UseShaderSet(int32_t setIndex) {
  if (!InRange(setIndex, kShaderSetCount)) return 0;
  setUsed_[setIndex] = 1;
  return sets_[setIndex];
}

void ShaderMan::MarkShaderSetUsed(int32_t setIndex) {
  if (InRange(setIndex, kShaderSetCount)) setUsed_[setIndex] = 1;
}

bool ShaderMan::IsShaderSetUsed(int32_t setIndex) const {
  return InRange(setIndex, kShaderSetCount) && setUsed_[setIndex] != 0;
}

bool ShaderMan::ReleaseShaderSetIfNotUsed(int32_t setIndex) {
  if (!InRange(setIndex, kShaderSetCount) || setUsed_[setIndex]) return false;
  if (sets_[setIndex]) RecordIndexCommand(kShaderManCommandReleaseShaderSet, setIndex);
  sets_[setIndex] = 0;
  setUsed_[setIndex] = 0;
  return true;
}

// Names.

void ShaderMan::RegisterShaderName(const char16_t* name, int32_t setIndex) {
  if (!InRange(setIndex, kShaderSetCount)) {
    ++refusals_.sets;
    KSTraceCategory(kTrace, "shader name \"%ls\" refused: set index %d out of range", name ? name : u"", setIndex);
    return;
  }
  ShaderResCap* fresh = KSNewObject<ShaderResCap>(MainHeap(), setIndex);
  if (!fresh) KS_PANIC(kSource, __LINE__, "ShaderMan::RegisterShaderName: the MAIN heap has no room for a capsule.");
  try {
    names_.InsertAndAddRef(name, fresh);
  } catch (...) {
    KSDeleteObject(fresh); // never linked
    throw;
  }
}

int32_t ShaderMan::FindShaderSetIndex(const char16_t* name) {
  if (const ResCap* found = names_.Find(name)) return static_cast<const ShaderResCap*>(found)->GetShaderSetIndex();
  ++refusals_.unknownNames;
  TraceUnknownName(name);
  return 0;
}

void ShaderMan::TraceUnknownName(const char16_t* name) {
  // Names are told apart by their hash: two unknown names that share one
  // are traced once between them.
  const uint32_t hash = ResCapHashTable::Hash(name);
  for (int32_t i = 0; i < tracedUnknownCount_; ++i)
    if (tracedUnknown_[i] == hash) return;
  if (tracedUnknownCount_ == static_cast<int32_t>(std::size(tracedUnknown_))) return;
  tracedUnknown_[tracedUnknownCount_++] = hash;
  KSTraceCategory(kTrace, "unknown shader name \"%ls\": shader set 0 used", name);
}

uint32_t ShaderMan::FindShaderSetHandle(const char16_t* name) { return GetShaderSetHandle(FindShaderSetIndex(name)); }

uint32_t ShaderMan::UseShaderSetByName(const char16_t* name) { return UseShaderSet(FindShaderSetIndex(name)); }

namespace {
const ResManSlotRegistrar g_ShaderManSlot(ResManSlot::ShaderMan,
                                          {&ShaderMan::Create, &ShaderMan::Destroy, &ShaderMan::Exists, nullptr});
} // namespace

} // namespace NS_PYRN
