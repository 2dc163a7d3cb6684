#pragma once
// Reading program bytes: the stand-in's own container and the platform's
// compiled-container form (checked, never executed).
#include <cstddef>
#include <string>
#include <vector>

#include "platform/gpu/Gpu.h"

namespace platform::gpu {

struct ParsedProgram {
  ShaderStage stage = ShaderStage::Vertex;
  bool compiledContainer = false; // no stage, name or signature known
  std::string name;
  bool hasSignature = false;
  std::vector<SignatureElement> signature;
};

// False for anything but a well-formed program of either form.
bool ParseProgram(const void* bytes, size_t length, ParsedProgram* program);

} // namespace platform::gpu

namespace platform::gpu {
// The routine registered for a program name (empty when none).
ProgramRoutine FindProgramRoutine(const std::string& name);
} // namespace platform::gpu
