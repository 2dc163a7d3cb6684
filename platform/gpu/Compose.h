#pragma once
// The composition programs: the full-screen strip the present system draws
// its frame with, and the pixel program that samples the picture and maps
// each colour channel through a gamma line texture. Their in-house names are
// what the device layer builds its program blobs with; their CPU routines
// make the stand-in's back buffer hold the composed picture.
#include <string>

namespace platform::gpu {

inline constexpr const char* kComposeVertexProgram = "Morvath.Compose.Strip";
inline constexpr const char* kComposePixelProgram = "Morvath.Compose.Gamma";

bool IsComposeProgram(const std::string& name);
// Registers both routines (again, should a test have removed them). The
// device does it when it makes a program of either name, so draws of other
// programs never look routines up.
void RegisterComposeRoutines();

} // namespace platform::gpu
