#pragma once
// A temporary user root for the key-binding tests: the local application-data
// folder lives below it, and the known-folder settings come back afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/os/fs/KnownFolders.h"

namespace NS_PYRN::test {

class UserRootTest : public ::testing::Test {
protected:
  void SetUp() override {
    saved_ = platform::os::GetKnownFolderConfig();
    char pattern[] = "/tmp/morvath_keys_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    UseRoot(folder_ + "/home");
  }
  void TearDown() override {
    platform::os::SetKnownFolderConfig(saved_);
    std::error_code ignored;
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(folder_, ignored);
  }
  void UseRoot(const std::string& root) {
    platform::os::KnownFolderConfig config;
    config.userRoot = root;
    platform::os::SetKnownFolderConfig(config);
  }
  static std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void WriteText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  platform::os::KnownFolderConfig saved_;
  std::string folder_;
};

} // namespace NS_PYRN::test
