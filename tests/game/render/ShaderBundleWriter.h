#pragma once
// Writes the seven built-in shader bundles from the project's own pieces:
// the BND3 image builder of the archive tests, the DCX writer of the
// compression tests and the graphics stand-in's own program blobs, one per
// program name the shader tables compose. Each name goes to one bundle by
// its family (debug, filter, model vertex programs, model fragment
// programs, menu, effects, deferred and compute). Shared by the tests and
// the tool that makes the bundles of the run folder (make_shader_bundles).
// Depends on no test framework.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "game/render/ShaderStep.h"
#include "game/render/ShaderTables.h"
#include "platform/gpu/Gpu.h"
#include "tests/engine/compression/support/DcxTestSupport.h"
#include "tests/engine/io/archive/support/Bnd3ImageBuilder.h"

namespace shader_bundles {

using Bytes = std::vector<uint8_t>;
using NS_PYRN::ShaderProgramSpace;
using NS_PYRN::ShaderStep;

inline bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The bundle (a ShaderStep field) a program of the built-in tables lives in.
inline ShaderStep::Bundle BundleOf(ShaderProgramSpace space, std::string_view name) {
  if (space == ShaderProgramSpace::Compute || StartsWith(name, "PYRN_Deferred")) return ShaderStep::kDeferred;
  if (StartsWith(name, "DbgFont") || StartsWith(name, "DbgPrim") || StartsWith(name, "PYRN_Dbg"))
    return ShaderStep::kDbgFont;
  if (StartsWith(name, "PYRN_Menu")) return ShaderStep::kMenu;
  if (StartsWith(name, "PYRN_Fil") || StartsWith(name, "PYRN_FIL") || StartsWith(name, "PYRN_NtoA"))
    return ShaderStep::kFilter;
  if (StartsWith(name, "PYRN_Sfx") || StartsWith(name, "PYRN_WWS") || StartsWith(name, "PYRN_Inst_WWS"))
    return ShaderStep::kSfxPBL;
  return space == ShaderProgramSpace::Vertex ? ShaderStep::kFlverPBL_vpo : ShaderStep::kFlverPBL_fpo;
}

inline const char* ExtensionOf(ShaderProgramSpace space) {
  switch (space) {
  case ShaderProgramSpace::Vertex:
    return "vpo";
  case ShaderProgramSpace::Fragment:
    return "fpo";
  default:
    return "cpo";
  }
}

inline platform::gpu::ShaderStage StageOf(ShaderProgramSpace space) {
  switch (space) {
  case ShaderProgramSpace::Vertex:
    return platform::gpu::ShaderStage::Vertex;
  case ShaderProgramSpace::Fragment:
    return platform::gpu::ShaderStage::Pixel;
  default:
    return platform::gpu::ShaderStage::Compute;
  }
}

struct Program {
  ShaderProgramSpace space;
  std::string name;
};

// Every program of the tables in the bundle, vertex, then fragment, then
// compute programs, each in slot order.
inline std::vector<Program> ProgramsOf(ShaderStep::Bundle bundle) {
  struct Collect {
    std::vector<Program>* out;
    ShaderProgramSpace space;
    ShaderStep::Bundle bundle;
  };
  std::vector<Program> programs;
  for (ShaderProgramSpace space :
       {ShaderProgramSpace::Vertex, ShaderProgramSpace::Fragment, ShaderProgramSpace::Compute}) {
    Collect collect{&programs, space, bundle};
    NS_PYRN::VisitShaderProgramNames(
        space,
        [](void* context, int32_t, const char16_t* wide) {
          auto* c = static_cast<Collect*>(context);
          std::string name;
          for (const char16_t* at = wide; *at; ++at)
            name.push_back(static_cast<char>(*at));
          if (BundleOf(c->space, name) == c->bundle) c->out->push_back({c->space, name});
        },
        &collect);
  }
  return programs;
}

// The entry name of a program: a folder path, as bundles usually carry.
inline std::string EntryName(const Program& program) {
  return "N:\\Morvath\\shader\\" + program.name + "." + ExtensionOf(program.space);
}

// The uncompressed BND3 image of a bundle.
inline Bytes BuildBundleImage(ShaderStep::Bundle bundle) {
  bnd3test::Bnd3ImageBuilder builder;
  for (const Program& program : ProgramsOf(bundle)) {
    const Bytes blob = platform::gpu::BuildProgramBlob(StageOf(program.space), program.name, nullptr);
    builder.Add(EntryName(program), std::string(blob.begin(), blob.end()));
  }
  return builder.Build();
}

// The file as the bundle's path names it, with ".dcx" appended: the path
// after "shader:/".
inline std::string FileNameOf(ShaderStep::Bundle bundle) {
  for (const ShaderStep::BundleRequest& request : ShaderStep::kBundleRequests)
    if (request.field == bundle) {
      std::string name;
      for (const char16_t* at = request.path + 8; *at; ++at)
        name.push_back(static_cast<char>(*at));
      return name + ".dcx";
    }
  return {};
}

// The compressed file of a bundle.
inline Bytes BuildBundleFile(ShaderStep::Bundle bundle) {
  return dcxtest::Compose(BuildBundleImage(bundle), "algorithm=deflate;level=6");
}

// Writes the bytes as the whole file; false when they cannot be.
inline bool WriteFile(const std::string& path, const Bytes& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = !bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

// Writes the seven compressed bundles into an existing folder. Answers the
// path of the first file that could not be written, empty when all were.
inline std::string WriteBundleFiles(const std::string& folder) {
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  for (int32_t field = 0; field < ShaderStep::kBundleCount; ++field) {
    const auto bundle = static_cast<ShaderStep::Bundle>(field);
    const std::string path = prefix + FileNameOf(bundle);
    if (!WriteFile(path, BuildBundleFile(bundle))) return path;
  }
  return {};
}

} // namespace shader_bundles
