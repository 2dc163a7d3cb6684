#pragma once
// Where the checked-in source tree is, for tests that compare what the
// project's writers make with the copies checked in (fuzz corpora). CTest
// passes the root in MORVATH_SOURCE_DIR; a test binary started by hand finds
// it by walking up from the current folder.
#include <cstdlib>
#include <filesystem>

namespace morvath_test {

inline std::filesystem::path SourceRoot() {
  if (const char* root = std::getenv("MORVATH_SOURCE_DIR"); root && *root) return root;
  for (std::filesystem::path at = std::filesystem::current_path();; at = at.parent_path()) {
    if (std::filesystem::exists(at / "fuzz" / "corpus") && std::filesystem::exists(at / "CMakeLists.txt")) return at;
    if (at == at.root_path()) return {};
  }
}

inline std::filesystem::path CorpusFolder(const char* target) { return SourceRoot() / "fuzz" / "corpus" / target; }

} // namespace morvath_test
