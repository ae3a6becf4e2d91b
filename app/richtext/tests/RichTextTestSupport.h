#pragma once
// A bundle folder of small fixture files for the rich text tests, made per test and removed after.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/richtext/SNSEmojiUtil.h"
#include "platform/graphics/FontEngine.h"
#include "platform/graphics/GraphicsSettings.h"
#include "platform/graphics/Image.h"
#include "platform/testing/TestSupport.h"

namespace richtext_test {

// emConfig.txt of the fixtures: names and codes of a small set; "boy" names one emoji that does not exist.
inline constexpr const char* kEmConfig = R"({
 "em": [["微笑", "e100"], ["色", "e102"], ["害羞", "e106"]],
 "loverem": [["爱你", "s1"]],
 "boy": ["微笑", "e102", "没有"],
 "girl": ["s1"],
 "doodle": [],
 "otherEm": [["晴天", "x", "o1"]]
})";
inline constexpr const char* kSymbols = R"({"e900": "😄", "e901": "❤️", "e902": "🇯🇵"})";
inline constexpr const char* kGifs = R"({"gif_cartoon": [["跳舞", "x", "g1"]]})";

class BundleFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = platform::testing::tempDir() / "bundle";
    std::filesystem::create_directories(dir_);
    platform::GraphicsSettings::setBundleDirectory(dir_);
    platform::FontEngine::setDeterministicMetrics(true);
    resetTables();
  }
  void TearDown() override {
    resetTables();
    platform::GraphicsSettings::resetForTesting();
    platform::FontEngine::setDeterministicMetrics(false);
  }
  static void resetTables() {
    SNSLumoEmojiUtil::resetForTesting();
    SNSEmojiUtil::resetForTesting();
    SNSOtherEmojiUtil::resetForTesting();
    SNSGifUtil::resetForTesting();
  }
  void write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  // The fixture tables plus one picture per emoji (copied from the app's own resources).
  void writeStandardFixtures() {
    write("emConfig.txt", kEmConfig);
    write("emojiSymbolCfg.txt", kSymbols);
    write("gifConfig.txt", kGifs);
    auto resources = platform::testing::sourceDir() / "resources";
    for (const char* code : {"e100", "e102", "e106", "s1", "g1"})
      std::filesystem::copy_file(resources / (std::string(code) + "@2x.png"), dir_ / (std::string(code) + "@2x.png"));
    platform::Image::clearNamedImageCache();
  }
  std::filesystem::path dir_;
};

}  // namespace richtext_test
