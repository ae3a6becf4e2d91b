// The screen gallery: the gallery script opens every screen the navigator names, with the state it
// needs, on two app hosts against a devserver process (A paired with content, P without a partner
// and with an invitation), and each drawing is the screen's reviewed golden in
// sim/tests/goldens/gallery/<identifier>.png. Every registered screen has its golden there, and
// every golden there is a registered screen's. A build without the debug-only screens plays the
// gallery without them and checks the screens it has.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/extras/THShellExtras.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "platform/testing/TestSupport.h"
#include "sim/harness/ScriptRunner.h"
#include "sim/tests/ScriptPictures.h"

namespace {

std::filesystem::path galleryGoldens() {
  return platform::testing::sourceDir() / "sim" / "tests" / "goldens" / "gallery";
}

// The screens this build makes: the debug-only one is left out of builds without it.
bool galleryScreenBuilt(const std::string& identifier) {
  return identifier != "hidesetting" || THShellExtras::kDebugScreensBuilt;
}

// A copy of the script in the test's folder without the steps of the screens this build does not
// make: each such screen's steps run from its "open identifier=" line to its "render
// file=<identifier>.png" line. The files the script names from its own folder are named absolutely
// in the copy; the script itself is never written.
std::filesystem::path leaveOutScreensNotBuilt(const std::filesystem::path& script, const std::filesystem::path& folder) {
  std::ifstream in(script);
  std::ostringstream kept;
  std::string skipping;
  const std::string scriptFolder = script.parent_path().string() + "/";
  for (std::string line; std::getline(in, line);) {
    if (skipping.empty()) {
      for (const auto& [identifier, className] : THViewControllerNavigator::identifierTable()) {
        if (!galleryScreenBuilt(identifier) && line.find(" open identifier=" + identifier) != std::string::npos)
          skipping = identifier;
      }
    }
    if (skipping.empty()) {
      const auto file = line.find(" file=");
      if (file != std::string::npos && line.find(" render ") == std::string::npos && line.size() > file + 6 &&
          line[file + 6] != '/')
        line.insert(file + 6, scriptFolder);
      kept << line << "\n";
    } else if (line.find(" render file=" + skipping + ".png") != std::string::npos) {
      skipping.clear();
    }
  }
  const auto copy = folder / script.filename();
  std::ofstream(copy) << kept.str();
  return copy;
}

TEST(ScreenGallery, EveryRegisteredScreenDrawsAsItsReviewedGolden) {
  const auto script = leaveOutScreensNotBuilt(
      scriptFromRepositoryRoot(platform::testing::sourceDir(), platform::testing::tempDir(), "gallery.twyn"),
      platform::testing::tempDir());
  const auto pictures = platform::testing::tempDir() / "pictures";
  std::ostringstream out;
  ScriptRunner::Options options;
  options.pictures = pictures;
  ASSERT_EQ(runScriptFile(script.string(), out, options), 0) << out.str();

  // Each screen is drawn by one of the two hosts, as <host>-<step>-<identifier>.png.
  std::vector<std::pair<std::string, std::string>> screens;
  for (const auto& [identifier, className] : THViewControllerNavigator::identifierTable())
    if (galleryScreenBuilt(identifier)) screens.emplace_back("[AP]", identifier);
  expectKeptPicturesMatchGoldens(pictures, galleryGoldens(), screens);
}

TEST(ScreenGallery, EveryRegisteredScreenHasAGoldenAndEveryGoldenAScreen) {
  std::set<std::string> goldens;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(galleryGoldens(), ec))
    if (entry.path().extension() == ".png") goldens.insert(entry.path().stem().string());
  std::string missing;
  std::set<std::string> registered;
  for (const auto& [identifier, className] : THViewControllerNavigator::identifierTable()) {
    registered.insert(identifier);
    if (!goldens.count(identifier)) missing += " " + identifier;
  }
  std::string stray;
  for (const auto& name : goldens)
    if (!registered.count(name)) stray += " " + name;
  EXPECT_TRUE(missing.empty()) << "registered screens without a golden in " << galleryGoldens()
                               << " (add them to sim/scripts/gallery.twyn):" << missing;
  EXPECT_TRUE(stray.empty()) << "goldens of no registered screen:" << stray;
}

}  // namespace
