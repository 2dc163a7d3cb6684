// Writes the seven built-in shader bundles, compressed, into a folder:
//   make_shader_bundles <folder>
// or the seed corpus of the shader_bundle fuzz target (uncompressed images,
// whole and cut short):
//   make_shader_bundles --fuzz-seeds <folder>
// Each "<name>.shaderbnd.dcx" holds the graphics stand-in's program blobs
// for the program names the shader tables compose, so the loading step
// fills every slot. Made by the project's own container and DCX writers.
#include <cstdio>
#include <string>

#include "tests/game/render/ShaderBundleWriter.h"

namespace {

int WriteSeeds(const std::string& folder) {
  const shader_bundles::Bytes menu = shader_bundles::BuildBundleImage(NS_PYRN::ShaderStep::kMenu);
  const shader_bundles::Bytes deferred = shader_bundles::BuildBundleImage(NS_PYRN::ShaderStep::kDeferred);
  const bool ok = shader_bundles::WriteFile(folder + "/menu", menu) &&
                  shader_bundles::WriteFile(folder + "/deferred", deferred) &&
                  shader_bundles::WriteFile(folder + "/menu_cut",
                                            shader_bundles::Bytes(menu.begin(), menu.begin() + menu.size() / 2));
  if (!ok) std::fprintf(stderr, "cannot write the seeds into %s\n", folder.c_str());
  return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--fuzz-seeds") return WriteSeeds(argv[2]);
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_shader_bundles [--fuzz-seeds] <folder>\n");
    return 2;
  }
  const std::string failed = shader_bundles::WriteBundleFiles(argv[1]);
  if (!failed.empty()) {
    std::fprintf(stderr, "cannot write %s\n", failed.c_str());
    return 1;
  }
  std::printf("%d bundles written into %s\n", int(NS_PYRN::ShaderStep::kBundleCount), argv[1]);
  return 0;
}
