// The directory a test's worker writes its byte log into: one for each test and process, so that
// runs of the same test from other builds on the machine write their own. It is removed with the
// object.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

class TestLogDirectory {
 public:
  TestLogDirectory() { std::filesystem::create_directories(path_); }
  ~TestLogDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TestLogDirectory(const TestLogDirectory&) = delete;
  TestLogDirectory& operator=(const TestLogDirectory&) = delete;

  // With the trailing '/' the worker expects.
  std::string Path() const { return path_.string() + "/"; }

 private:
  static std::filesystem::path PathOfRunningTest() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    return std::filesystem::path(::testing::TempDir()) /
           ("quobrix_" + name + "_" + std::to_string(::getpid()));
  }

  std::filesystem::path path_ = PathOfRunningTest();
};
