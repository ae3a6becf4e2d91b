#pragma once
// Support shared by every test executable. The test main gives each test a clean platform:
// the calling thread becomes the main thread with a fresh main run loop, the real clock is
// installed, and hooks registered with addResetHook() (singletons of other modules) run.

#include <filesystem>
#include <functional>
#include <string>

namespace platform::testing {

// A fresh empty folder for the running test, removed after it.
std::filesystem::path tempDir();
// Runs before every test (register from a static initialiser or a test's SetUp).
void addResetHook(std::function<void()> hook);
// The repository root (for fixtures under the source tree).
std::filesystem::path sourceDir();

}  // namespace platform::testing
