/*
 * Tests ImageFilterCustomrized, which reads a script from filter.txt in the documents directory
 * and applies its lines to a picture. The fixture roots the sandbox in a temporary home and builds
 * a 20 × 16 scene; run rewrites the script and then calls createImage, so each call reads the file
 * afresh. Expected pictures are rebuilt with applyTone from PixelOps. The filter keeps its
 * invalidMessage across calls, so tests clear it before each case.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/photos/imaging/ImageFilterCustomrized.h"
#include "app/photos/imaging/PixelOps.h"
#include "app/photos/tests/PhotoTestSupport.h"
#include "platform/foundation/Sandbox.h"

namespace photos {
namespace {

class ScriptFilter : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before anything asks for the documents directory, so the script and layers written below
    // land under the temporary home.
    platform::Sandbox::setRoot((platform::testing::tempDir() / "home").string());
    scene = testing::scenePicture(20, 16);
  }
  void writeScript(const std::string& text) {
    // trunc drops the tail of a longer earlier script; binary writes line ends exactly as given.
    std::ofstream out(std::filesystem::path(DirectoryManager::getDocumentsDirectory()) / "filter.txt",
                      std::ios::binary | std::ios::trunc);
    out << text;
  }
  ImagePtr run(const std::string& text) {
    writeScript(text);
    return filter.createImage(scene);
  }
  ImageFilterCustomrized filter;
  ImagePtr scene;
};

TEST_F(ScriptFilter, BrightLineIsDianasLastTwoSteps) {
  // The third number goes to a second pass as the fourth tone setting: one pass with (10, 30, 0,
  // 0), then one with (0, 0, 0, 10).
  auto out = run("bright 10 30 10\n");
  ASSERT_TRUE(out);
  platform::Data expected = scene->pixels();
  applyTone(expected.data(), 20, 16, 10, 30, 0, 0);
  applyTone(expected.data(), 20, 16, 0, 0, 0, 10);
  EXPECT_EQ(out->pixels(), expected);
  EXPECT_FALSE(filter.invalidMessage());
}

TEST_F(ScriptFilter, ErrorsStopTheScriptAndReturnTheInput) {
  struct Case {
    const char* script;
    const char* message;
  };
  const Case cases[] = {
      {"ImageLayer a.png normal\n", "Usage: ImageLayer fileName blendMode alpha"},
      {"ColorLayer 1,2,3 normal\n", "Usage: ColorLayer 11,22,33 blendMode alpha"},
      {"ColorLayer 1,2 normal 1\n", "Usage: ColorLayer 11,22,33 blendMode alpha    invalid color"},
      {"Curve 0,255:0,255 0,255:0,255\n", "Usage: Curve 0,21,255:0,45,255 0,255:0,255 0,255:0,255"},
      {"bright 10 30\n", "Usage: bright 亮度 对比度 饱和度"},
      {"blur 1 2 3\n", "非法命令"},
      {"Curve 0,255:0,255 0,255:0,255 0,255\n", "曲线格式错误"},            // blue curve without ":"
      {"Curve 0,255:0,255 0:0 0,255:0,255\n", "曲线格式错误"},              // one point
      {"Curve 0,255:0,255 0,128,255:0,255 0,255:0,255\n", "曲线格式错误"},  // lengths differ
      {"Curve 0,100,100,255:0,50,60,255 0,255:0,255 0,255:0,255\n", "曲线格式错误"},  // x not rising
      {"bright 10 30 0\nfoo 1 2 3\n", "非法命令"},  // earlier work is dropped too
  };
  for (const auto& c : cases) {
    // invalidMessage stays set from the previous case unless cleared.
    filter.setInvalidMessage(std::nullopt);
    // ImagePtr equality is identity: on an error createImage returns the input itself, even when
    // an earlier line had already changed a copy.
    EXPECT_EQ(run(c.script), scene) << c.script;
    EXPECT_EQ(filter.invalidMessage().value_or("<none>"), c.message) << c.script;
  }
}

TEST_F(ScriptFilter, CurveOfMoreThan256PointsIsRefused) {
  std::string xs, ys;
  // Builds 257 rising points, 0 to 256, used as both the x and the y list.
  for (int i = 0; i < 257; ++i) {
    xs += (i ? "," : "") + std::to_string(i);
    ys += (i ? "," : "") + std::to_string(i);
  }
  std::vector<uint8_t> x, y;
  EXPECT_EQ(ImageFilterCustomrized::fillCurve(xs + ":" + ys, x, y).value_or(""), "曲线格式错误");
}

TEST_F(ScriptFilter, BlendNames) {
  struct Case {
    const char* name;
    int mode;
  };
  // Names match without regard to case, but only these spellings: ligten gives 5 and ColorDoge 6,
  // while lighten, ColorDodge and the empty name fall to 16.
  const Case cases[] = {{"normal", 0},     {"Multiply", 1},    {"SCREEN", 2},      {"overlay", 3},
                        {"darken", 4},     {"ligten", 5},      {"ColorDoge", 6},   {"colorburn", 7},
                        {"softlight", 8},  {"hardlight", 9},   {"difference", 10}, {"exclusion", 11},
                        {"hue", 12},       {"saturation", 13}, {"color", 14},      {"luminosity", 15},
                        {"lighten", 16},   {"ColorDodge", 16}, {"", 16}};
  for (const auto& c : cases) {
    filter.setInvalidMessage(std::nullopt);
    EXPECT_EQ(filter.getBlendMode(c.name), c.mode) << c.name;
    // A message is set exactly when the name falls to 16.
    EXPECT_EQ(filter.invalidMessage().has_value(), c.mode == 16) << c.name;
  }
  EXPECT_EQ(filter.invalidMessage().value_or(""), "非法混合模式");
}

TEST_F(ScriptFilter, ColorLayerAndUnknownModeClears) {
  auto red = run("ColorLayer 255,0,0 Multiply 0.5\n");
  ASSERT_TRUE(red);
  EXPECT_FALSE(filter.invalidMessage());
  auto p = scene->pixelAt(3, 3), q = red->pixelAt(3, 3);
  EXPECT_NEAR(q.r, p.r, 1);         // multiply by red keeps red
  EXPECT_NEAR(q.g, p.g / 2, 1);     // and halves the others at half strength
  EXPECT_NEAR(q.b, p.b / 2, 1);

  auto cleared = run("ColorLayer 255,0,0 lighten 1\n");  // not in the table: mode 16, clear
  ASSERT_TRUE(cleared);
  EXPECT_NE(cleared, scene);
  EXPECT_EQ(filter.invalidMessage().value_or(""), "非法混合模式");
  // Unlike a script error, mode 16 still returns a new picture, here cleared to alpha 0, with the
  // message set.
  EXPECT_EQ(cleared->pixelAt(3, 3).a, 0);
}

TEST_F(ScriptFilter, ImageLayerTakesPlainNamesInDocumentsOnly) {
  // A white layer in Documents, and one beside it that a climbing name would reach.
  platform::Data white(20 * 16 * 4, 255);
  auto layer = platform::Image::imageWithPixels(20, 16, white);
  const auto documents = std::filesystem::path(DirectoryManager::getDocumentsDirectory());
  ASSERT_TRUE(Image::saveImage(layer, (documents / "white.png").string()));
  ASSERT_TRUE(Image::saveImage(layer, (documents.parent_path() / "outside.png").string()));

  auto drawn = run("ImageLayer white.png normal 1\n");
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->pixelAt(5, 5), (platform::GraphicsContext::Pixel{255, 255, 255, 255}));

  // A climbing name, a name with a folder, a bare .. and a missing file are each skipped without a
  // message, and the picture comes back as a new copy with the scene's pixels.
  for (const char* name : {"../outside.png", "sub/white.png", "..", "missing.png"}) {
    auto out = run(std::string("ImageLayer ") + name + " normal 1\n");
    ASSERT_TRUE(out) << name;
    EXPECT_EQ(out->pixels(), scene->pixels()) << name;  // nothing drawn, the script goes on
    EXPECT_FALSE(filter.invalidMessage()) << name;
  }
}

TEST_F(ScriptFilter, LineEndsShortLinesAndEmptyWords) {
  // Lines split at \r and at \n, empty lines vanish and short lines such as ab and x are dropped;
  // 注释 is two characters but six UTF-8 bytes and is dropped, while the four-character 说明文字 is
  // kept.
  EXPECT_EQ(ImageFilterCustomrized::scriptLines("bright 1 2 3\r\nab\n\nbright 4 5 6\rx\r\r\rCurve a b c"),
            (std::vector<std::string>{"bright 1 2 3", "bright 4 5 6", "Curve a b c"}));
  // Lines are measured in characters: a short Chinese note is skipped, a long one is a command.
  EXPECT_EQ(ImageFilterCustomrized::scriptLines("注释\nbright 1 2 3\n说明文字"),
            (std::vector<std::string>{"bright 1 2 3", "说明文字"}));
  // A skipped note line must not set a message.
  filter.setInvalidMessage(std::nullopt);
  ASSERT_TRUE(run("注释\nbright 10 30 0\n"));
  EXPECT_FALSE(filter.invalidMessage()) << *filter.invalidMessage();
  // Values far past their range are taken as the range's end.
  auto huge = run("bright 99999999999 99999999999 0\n");
  auto ends = run("bright 100 240 0\n");
  ASSERT_TRUE(huge && ends);
  EXPECT_EQ(huge->pixels(), ends->pixels());
  // Leading spaces and the trailing tab are dropped, but the double space inside yields an empty
  // word.
  EXPECT_EQ(ImageFilterCustomrized::lineWords("  bright  10 30\t"),
            (std::vector<std::string>{"bright", "", "10", "30"}));
  // The empty word shifts the rest: "bright", "", "10", "30" is tone (0, 10) then (0, 0, 0, 30).
  auto out = run("bright  10 30\n");
  ASSERT_TRUE(out);
  platform::Data expected = scene->pixels();
  applyTone(expected.data(), 20, 16, 0, 10, 0, 0);
  applyTone(expected.data(), 20, 16, 0, 0, 0, 30);
  EXPECT_EQ(out->pixels(), expected);
}

TEST_F(ScriptFilter, MissingOrOversizedScriptGivesThePictureUnchanged) {
  // With no script written in this test, the output is a new picture holding the scene's pixels.
  auto out = filter.createImage(scene);
  ASSERT_TRUE(out);
  EXPECT_NE(out, scene);
  EXPECT_EQ(out->pixels(), scene->pixels());
  // Padding past kMaxFilterScriptBytes makes the whole file ignored, valid line included.
  writeScript(std::string(kMaxFilterScriptBytes + 1, ' ') + "bright 50 50 0\n");
  out = filter.createImage(scene);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->pixels(), scene->pixels());
  // A null picture gives null back.
  EXPECT_EQ(filter.createImage(nullptr), nullptr);
  EXPECT_EQ(filter.getFilterName(), "滤镜设计");
}

}  // namespace
}  // namespace photos
