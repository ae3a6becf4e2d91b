#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "SNSLib/Foundation/SLDateUtil.h"
#include "SNSLib/Foundation/SLStringUtil.h"
#include "SNSLib/Foundation/SNSBitmapDataUtil.h"
#include "SNSLib/Foundation/SNSDeviceInfoUtil.h"
#include "SNSLib/Foundation/SNSUUID.h"
#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/tests/HalfGreyPicture.h"
#include "platform/graphics/tests/HeapPeak.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UIDevice.h"

using platform::Date;

namespace {

class FoundationUtilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::UserDefaults::resetForTesting();
    platform::Device::resetForTesting();
    platform::Screen::resetForTesting();
    SNSDeviceInfoUtil::resetForTesting();
  }
  void TearDown() override {
    SNSDeviceInfoUtil::resetForTesting();
    platform::Device::resetForTesting();
    platform::UserDefaults::resetForTesting();
  }
};

}  // namespace

TEST_F(FoundationUtilTest, UriEncodingEscapesEveryReservedCharacter) {
  EXPECT_EQ(SLStringUtil::encodeURIComponent("a b/c?d=e&f"), "a%20b%2Fc%3Fd%3De%26f");
  // Each of the 17 reserved characters is escaped, the unreserved ones are kept.
  EXPECT_EQ(SLStringUtil::encodeURIComponent(":/?#[]@!$&'()*\"+="),
            "%3A%2F%3F%23%5B%5D%40%21%24%26%27%28%29%2A%22%2B%3D");
  EXPECT_EQ(SLStringUtil::encodeURIComponent("Az09-._~"), "Az09-._~");
  // "," and ";" are allowed in a URL and not among the 17: kept. "%" and space are escaped.
  EXPECT_EQ(SLStringUtil::encodeURIComponent("a,b;c% d"), "a,b;c%25%20d");
  EXPECT_EQ(SLStringUtil::encodeURIComponent("情"), "%E6%83%85");
  EXPECT_EQ(SLStringUtil::decodeURIComponent("a%20b%2Fc%E6%83%85"), "a b/c情");
  EXPECT_FALSE(SLStringUtil::decodeURIComponent("bad%G1").has_value());
}

TEST_F(FoundationUtilTest, Md5Vectors) {
  struct Case {
    std::optional<std::string> text;
    const char* hex;
  } cases[] = {
      {std::nullopt, ""},
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
      // The digest of a C string: bytes after a NUL do not count.
      {std::string("abc\0def", 7), "900150983cd24fb0d6963f7d28e17f72"},
  };
  for (const auto& c : cases) EXPECT_EQ(SLStringUtil::encodeMd5String(c.text), c.hex);
  EXPECT_EQ(SLStringUtil::encodeMd5("abc").size(), 16u);
}

TEST_F(FoundationUtilTest, StringMatchesAnswersYesWhenThePatternIsNotFound) {
  const char* poke = R"((\d{4}-\d{2}-\d{2} )?\d{2}:\d{2})";
  EXPECT_FALSE(SLStringUtil::string(std::string("2013-05-01 08:00"), poke));
  EXPECT_FALSE(SLStringUtil::string(std::string("08:00"), poke));
  EXPECT_TRUE(SLStringUtil::string(std::string("eight o'clock"), poke));
  EXPECT_TRUE(SLStringUtil::string(std::string("8:0"), poke));
  EXPECT_FALSE(SLStringUtil::string(std::nullopt, poke));
  // The picture test of the poke cell: "http://" followed by white space.
  EXPECT_TRUE(SLStringUtil::string(std::string("http://example.com/a.png"), R"(http://\s+)"));
  EXPECT_FALSE(SLStringUtil::string(std::string("http://  x"), R"(http://\s+)"));
  // A pattern that does not compile finds nothing.
  EXPECT_TRUE(SLStringUtil::string(std::string("abc"), "(unclosed"));
}

TEST_F(FoundationUtilTest, TrimAndJsString) {
  EXPECT_EQ(SLStringUtil::trim(std::string(" \t\n a b \r\n")), "a b");
  EXPECT_FALSE(SLStringUtil::trim(std::nullopt).has_value());
  EXPECT_EQ(SLStringUtil::encodeJSString(R"(say "hi")"), "say 'hi'");
}

TEST_F(FoundationUtilTest, UuidShape) {
  std::regex shape("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    auto id = SNSUUID::UUID();
    EXPECT_TRUE(std::regex_match(id, shape)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 20u);
}

TEST_F(FoundationUtilTest, UserDefaultsTypedAccess) {
  EXPECT_EQ(SNSUserDefaultsUtil::intValueForKey("n"), 0);
  EXPECT_FALSE(SNSUserDefaultsUtil::boolValueForKey("b"));
  EXPECT_FALSE(SNSUserDefaultsUtil::dateValueForKey("d").has_value());
  EXPECT_FALSE(SNSUserDefaultsUtil::stringValueForKey("s").has_value());

  SNSUserDefaultsUtil::setIntValue(42, "n");
  SNSUserDefaultsUtil::setBoolValue(true, "b");
  SNSUserDefaultsUtil::setTimeIntervalValue(1.5, "t");
  SNSUserDefaultsUtil::setStringValue(std::string("情侣"), "s");
  SNSUserDefaultsUtil::setDateValue(Date(1400000000.0), "d");
  EXPECT_EQ(SNSUserDefaultsUtil::intValueForKey("n"), 42);
  EXPECT_TRUE(SNSUserDefaultsUtil::boolValueForKey("b"));
  EXPECT_EQ(SNSUserDefaultsUtil::timeIntervalValueForKey("t"), 1.5);
  EXPECT_EQ(SNSUserDefaultsUtil::stringValueForKey("s"), "情侣");
  // Dates are kept as seconds since 2001.
  EXPECT_DOUBLE_EQ(platform::UserDefaults::standardUserDefaults().doubleForKey("d"), 1400000000.0 - 978307200.0);
  ASSERT_TRUE(SNSUserDefaultsUtil::dateValueForKey("d").has_value());
  EXPECT_EQ(SNSUserDefaultsUtil::dateValueForKey("d")->timeIntervalSince1970(), 1400000000.0);

  SNSUserDefaultsUtil::setStringValue(std::nullopt, "s");
  EXPECT_FALSE(SNSUserDefaultsUtil::stringValueForKey("s").has_value());
  SNSUserDefaultsUtil::removeObjectForKey("n");
  EXPECT_EQ(SNSUserDefaultsUtil::intValueForKey("n"), 0);
}

TEST_F(FoundationUtilTest, DeviceIdentifierIsMadeOnceAndKept) {
  std::string first = SNSDeviceInfoUtil::deviceIdentifier();
  EXPECT_EQ(first.size(), 36u);
  EXPECT_EQ(SNSDeviceInfoUtil::deviceIdentifier(), first);
  EXPECT_EQ(SNSUserDefaultsUtil::stringValueForKey(SNSDeviceInfoUtil::kDeviceIdentifierKey), first);
  // A new process (memory forgotten) reads it back from the defaults.
  SNSDeviceInfoUtil::resetForTesting();
  EXPECT_EQ(SNSDeviceInfoUtil::deviceIdentifier(), first);
}

TEST_F(FoundationUtilTest, DeviceTypeTable) {
  platform::UIDevice::currentDevice()->setModel("iPhone");
  EXPECT_EQ(SNSDeviceInfoUtil::deviceTypeForMachine("iPhone5,2"), "iPhone5");
  EXPECT_EQ(SNSDeviceInfoUtil::deviceTypeForMachine("iPhone5,1"), "iPhone");
  EXPECT_EQ(SNSDeviceInfoUtil::deviceTypeForMachine("i386"), "simulator");
  EXPECT_EQ(SNSDeviceInfoUtil::deviceTypeForMachine("iPad4,1"), "iPad4");
  platform::DeviceFacts facts;
  facts.machine = "iPhone3,1";
  platform::Device::setFacts(facts);
  EXPECT_EQ(SNSDeviceInfoUtil::getDeviceType(), "iPhone4");
}

TEST_F(FoundationUtilTest, ThumbnailFillAndFit) {
  platform::Screen::mainScreen()->setScale(2);
  // 200 x 100 pixels: left half red, right half blue.
  platform::Data pixels(200 * 100 * 4);
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 200; ++x) {
      uint8_t* p = pixels.data() + (y * 200 + x) * 4;
      p[0] = x < 100 ? 255 : 0;
      p[2] = x < 100 ? 0 : 255;
      p[3] = 255;
    }
  }
  auto image = platform::Image::imageWithPixels(200, 100, pixels);
  ASSERT_TRUE(image);

  auto fill = SNSBitmapDataUtil::thumbnailFromImage(image, {25, 25}, SNSBitmapDataUtil::kThumbnailModeFill);
  ASSERT_TRUE(fill);
  EXPECT_EQ(fill->scale(), 1);
  EXPECT_EQ(fill->pixelWidth(), 50);
  EXPECT_EQ(fill->pixelHeight(), 50);
  // The centre crop of a 100 x 50 drawing keeps both halves.
  EXPECT_GT(fill->pixelAt(5, 25).r, 200);
  EXPECT_GT(fill->pixelAt(45, 25).b, 200);

  auto fit = SNSBitmapDataUtil::thumbnailFromImage(image, {25, 25}, SNSBitmapDataUtil::kThumbnailModeFit);
  ASSERT_TRUE(fit);
  EXPECT_EQ(fit->pixelWidth(), 50);  // the drawing is 50 x 25; the crop keeps what exists
  EXPECT_EQ(fit->pixelHeight(), 25);

  EXPECT_EQ(SNSBitmapDataUtil::thumbnailFromImage(image, {25, 25}, 2), image);
}

// The thumbnail of a very wide or tall picture draws only what it keeps: its cost follows the
// target, not the size the whole picture would have at the target's scale (a 4096 x 61 strip in a
// 244-point square at scale 2 would be drawn 32,768 x 488; a 2^20 x 16 one, 15 million pixels
// wide). Each gives the target's square, as the whole drawing's centre would.
TEST_F(FoundationUtilTest, AThumbnailCostsWhatItKeeps) {
  using platform::testing_heap::kMiB;
  platform::Screen::mainScreen()->setScale(2);
  struct Case {
    int width, height;
    double side;
  };
  for (const Case& c : {Case{4096, 61, 244}, Case{61, 4096, 244}, Case{8192, 16, 78}, Case{1 << 20, 16, 78},
                        Case{16, 1 << 20, 78}, Case{4032, 3024, 244}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    // The centre column of the thumbnail is where the halves meet.
    auto image = platform::testing_pictures::halfGreyPicture(c.width, c.height);
    ASSERT_TRUE(image);
    std::shared_ptr<platform::Image> thumb;
    const int64_t growth = platform::testing_heap::peakGrowth(
        [&] { thumb = SNSBitmapDataUtil::thumbnailFromImage(image, {c.side, c.side}, SNSBitmapDataUtil::kThumbnailModeFill); });
    ASSERT_TRUE(thumb);
    const int side = static_cast<int>(c.side * 2);
    EXPECT_EQ(thumb->pixelWidth(), side);
    EXPECT_EQ(thumb->pixelHeight(), side);
    // The target's bitmap, the reduced part of the picture and a margin.
    EXPECT_LE(growth, int64_t{side} * side * 4 * 3 + 2 * kMiB);
    EXPECT_EQ(thumb->pixelAt(2, side / 2).a, 255);
    EXPECT_EQ(thumb->pixelAt(side - 3, side / 2).a, 255);
    if (c.width > c.height) {
      EXPECT_EQ(thumb->pixelAt(2, side / 2).r, 0x80);
      EXPECT_EQ(thumb->pixelAt(side - 3, side / 2).r, 0xFF);
    }
  }
}

TEST_F(FoundationUtilTest, CropResizeAndMask) {
  // 4 x 2 pixels: a red column, then three blue ones.
  platform::Data pixels(4 * 2 * 4, 0);
  for (int i = 0; i < 8; ++i) {
    uint8_t* p = pixels.data() + i * 4;
    bool red = i % 4 == 0;
    p[0] = red ? 255 : 0;
    p[2] = red ? 0 : 255;
    p[3] = 255;
  }
  auto image = platform::Image::imageWithPixels(4, 2, pixels, 2);
  ASSERT_TRUE(image);
  auto cut = SNSBitmapDataUtil::cropImage(*image, {0, 0, 1, 2});
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->scale(), 1);
  EXPECT_EQ(cut->pixelWidth(), 1);
  EXPECT_EQ(cut->pixelAt(0, 1).r, 255);

  auto resized = SNSBitmapDataUtil::resizeImage(*image, {4, 2});
  ASSERT_TRUE(resized);
  EXPECT_EQ(resized->scale(), 2);
  EXPECT_EQ(resized->pixelWidth(), 8);

  // A mask opaque on the left half only: the right half of the result is clear. The result has
  // the image's point size in pixels (2 x 1) and its scale.
  platform::Data maskPixels(2 * 1 * 4, 0);
  maskPixels[3] = 255;
  auto mask = platform::Image::imageWithPixels(2, 1, maskPixels);
  auto masked = SNSBitmapDataUtil::imageWithImage(*image, *mask);
  ASSERT_TRUE(masked);
  EXPECT_EQ(masked->pixelWidth(), 2);
  EXPECT_EQ(masked->pixelHeight(), 1);
  EXPECT_EQ(masked->scale(), 2);
  EXPECT_GT(masked->pixelAt(0, 0).a, 200);
  EXPECT_EQ(masked->pixelAt(1, 0).a, 0);
}

TEST_F(FoundationUtilTest, BundleVersionKeysAsTheCallersUseThem) {
  auto bundle = platform::testing::tempDir() / "bundle";
  std::filesystem::create_directories(bundle);
  ASSERT_TRUE(platform::PropertyList::writeToFile(
      platform::Value(
          platform::Value::Dictionary{{"CFBundleIdentifier", platform::Value(std::string("com.twynhome.Twynhome"))},
                                      {"CFBundleVersion", platform::Value(std::string("2.1.0"))},
                                      {"CFBundleShortVersionString", platform::Value(std::string("2.1"))}}),
      (bundle / "Info.plist").string()));
  platform::Sandbox::setBundlePath(bundle.string());
  EXPECT_EQ(SNSDeviceInfoUtil::appBundleIdentifier(), "com.twynhome.Twynhome");
  EXPECT_EQ(SNSDeviceInfoUtil::appVersion(), "2.1.0");
  EXPECT_EQ(SNSDeviceInfoUtil::appBuildNumber(), "2.1");
  platform::Sandbox::setBundlePath(platform::testing::tempDir().string());
  EXPECT_EQ(SNSDeviceInfoUtil::appVersion(), "");
}
