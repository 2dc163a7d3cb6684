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

bool Write(const std::string& path, const shader_bundles::Bytes& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

int WriteSeeds(const std::string& folder) {
  const shader_bundles::Bytes menu = shader_bundles::BuildBundleImage(NS_PYRN::ShaderStep::kMenu);
  const shader_bundles::Bytes deferred = shader_bundles::BuildBundleImage(NS_PYRN::ShaderStep::kDeferred);
  const bool ok = Write(folder + "/menu", menu) && Write(folder + "/deferred", deferred) &&
                  Write(folder + "/menu_cut", shader_bundles::Bytes(menu.begin(), menu.begin() + menu.size() / 2));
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
  const std::string folder = argv[1];
  for (int32_t field = 0; field < NS_PYRN::ShaderStep::kBundleCount; ++field) {
    const auto bundle = static_cast<NS_PYRN::ShaderStep::Bundle>(field);
    const shader_bundles::Bytes bytes = shader_bundles::BuildBundleFile(bundle);
    const std::string path = folder + "/" + shader_bundles::FileNameOf(bundle);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    const bool ok = !bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !ok) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("%s: %zu bytes\n", path.c_str(), bytes.size());
  }
  return 0;
}
