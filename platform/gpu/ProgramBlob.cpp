// This file implements the program container: building, parsing, and the
// registry of CPU routines by program name.
#include "platform/gpu/ProgramBlob.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/gpu/Contract.h"

namespace platform::gpu {

namespace {

constexpr char kMagic[4] = {'M', 'V', 'P', 'G'};
constexpr uint32_t kVersion = 1;
constexpr char kContainerMagic[4] = {'D', 'X', 'B', 'C'};
constexpr size_t kContainerHeader = 32; // magic, digest, version, total size, chunk count
constexpr size_t kContainerSizeOffset = 24;

class Reader {
public:
  Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  template <class T> bool Get(T* out) {
    if (n_ - at_ < sizeof(T)) return false;
    std::memcpy(out, p_ + at_, sizeof(T));
    at_ += sizeof(T);
    return true;
  }
  bool GetText(size_t length, std::string* out) {
    if (length == 0 || n_ - at_ < length) return false;
    out->assign(reinterpret_cast<const char*>(p_ + at_), length);
    at_ += length;
    for (char c : *out)
      if (c < 0x21 || c > 0x7E) return false;
    return true;
  }
  bool AtEnd() const { return at_ == n_; }

private:
  const uint8_t* p_;
  size_t n_;
  size_t at_ = 0;
};

template <class T> void Append(std::vector<uint8_t>& out, T value) {
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  out.insert(out.end(), p, p + sizeof(T));
}

struct RoutineTable {
  std::mutex lock;
  std::map<std::string, ProgramRoutine, std::less<>> routines;
};

RoutineTable& Routines() {
  static RoutineTable* table = new RoutineTable; // immortal
  return *table;
}

} // namespace

std::vector<uint8_t> BuildProgramBlob(ShaderStage stage, const std::string& name,
                                      const std::vector<SignatureElement>* signature) {
  std::vector<uint8_t> out(kMagic, kMagic + 4);
  Append(out, kVersion);
  Append(out, static_cast<uint8_t>(stage));
  Append(out, static_cast<uint8_t>(signature ? 1 : 0));
  Append(out, static_cast<uint16_t>(name.size()));
  out.insert(out.end(), name.begin(), name.end());
  if (signature) {
    Append(out, static_cast<uint16_t>(signature->size()));
    for (const SignatureElement& e : *signature) {
      Append(out, static_cast<uint8_t>(e.semanticName.size()));
      out.insert(out.end(), e.semanticName.begin(), e.semanticName.end());
      Append(out, e.semanticIndex);
      Append(out, static_cast<uint8_t>(e.format));
    }
  }
  return out;
}

bool ParseProgram(const void* bytes, size_t length, ParsedProgram* program) {
  *program = ParsedProgram();
  if (!bytes || length < 4) return false;
  const auto* p = static_cast<const uint8_t*>(bytes);
  if (std::memcmp(p, kContainerMagic, 4) == 0) {
    uint32_t declared = 0;
    if (length < kContainerHeader) return false;
    std::memcpy(&declared, p + kContainerSizeOffset, 4);
    program->compiledContainer = true;
    return declared == length;
  }
  if (std::memcmp(p, kMagic, 4) != 0) return false;
  Reader in(p + 4, length - 4);
  uint32_t version = 0;
  uint8_t stage = 0, hasSignature = 0;
  uint16_t nameLength = 0;
  if (!in.Get(&version) || version != kVersion || !in.Get(&stage) ||
      stage >= static_cast<uint8_t>(ShaderStage::Count) || !in.Get(&hasSignature) || hasSignature > 1 ||
      !in.Get(&nameLength) || !in.GetText(nameLength, &program->name))
    return false;
  program->stage = static_cast<ShaderStage>(stage);
  program->hasSignature = hasSignature;
  if (hasSignature) {
    uint16_t count = 0;
    if (!in.Get(&count)) return false;
    for (uint16_t i = 0; i < count; ++i) {
      SignatureElement e;
      uint8_t nameSize = 0, format = 0;
      if (!in.Get(&nameSize) || !in.GetText(nameSize, &e.semanticName) || !in.Get(&e.semanticIndex) ||
          !in.Get(&format) || format >= static_cast<uint8_t>(Format::Count))
        return false;
      e.format = static_cast<Format>(format);
      program->signature.push_back(std::move(e));
    }
  }
  return in.AtEnd();
}

void RegisterProgramRoutine(const std::string& name, ProgramRoutine routine) {
  RoutineTable& t = Routines();
  std::lock_guard lock(t.lock);
  if (routine)
    t.routines[name] = std::move(routine);
  else
    t.routines.erase(name);
  gHotSwitches.routineCount.store(t.routines.size(), std::memory_order_release);
}

// Used by contexts: a copy, so a routine may register others while it runs.
ProgramRoutine FindProgramRoutine(const std::string& name) {
  if (name.empty()) return {};
  RoutineTable& t = Routines();
  std::lock_guard lock(t.lock);
  auto it = t.routines.find(name);
  return it == t.routines.end() ? ProgramRoutine() : it->second;
}

} // namespace platform::gpu
