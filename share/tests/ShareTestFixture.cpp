/*
 * Shared fixture for the share SDK tests. SetUp resets all global state, creates a temporary
 * bundle with a default Info.plist, and registers the app under kAppId so that every URL opened on
 * it reaches PYApi::handleOpenURL with the recording delegate. deliver drains the main run loop so
 * that queued opens run. appAnswers reads back what the app returned. The picture helpers encode
 * deterministic synthetic pixels as PNG or JPEG.
 */
#include "share/tests/ShareTestFixture.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Pasteboard.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/URLOpener.h"
#include "platform/graphics/GraphicsSettings.h"
#include "platform/graphics/Image.h"
#include "platform/testing/TestSupport.h"
#include "share/PYApi.h"
#include "share/ParleyApiUtil.h"

using platform::Value;

void ShareTest::SetUp() {
  // Resetting first keeps pasteboards, schemes and SDK state from an earlier test out of this one.
  platform::Pasteboard::resetForTesting();
  platform::URLOpener::resetForTesting();
  platform::GraphicsSettings::resetForTesting();
  PYApi::resetForTesting();
  ParleyApiUtil::resetForTesting();

  bundleDir_ = (platform::testing::tempDir() / "Twynhome.app").string();
  platform::FileManager::createDirectory(bundleDir_);
  platform::Sandbox::setBundlePath(bundleDir_);
  Value info = Value::emptyDictionary();
  info.set("CFBundleIdentifier", kBundleIdentifier);
  info.set("CFBundleDisplayName", "Twynhome");
  info.set("CFBundleName", "twynhome");
  writeInfoPlist(info);

  // The shared_ptr is copied into the handler so the delegate outlives any URL delivered to it;
  // delegate_ is already built by its member initialiser.
  auto delegate = delegate_;
  platform::URLOpener::shared().registerApplication(kBundleIdentifier, {kAppId},
                                                    [delegate](const std::string& url, const std::string& source) {
                                                      // The handler's bool is what the URL opener records
                                                      // as handled, which appAnswers later reads.
                                                      return PYApi::handleOpenURL(url, source, delegate);
                                                    });
}

void ShareTest::TearDown() {
  platform::URLOpener::resetForTesting();
  platform::Pasteboard::resetForTesting();
  PYApi::resetForTesting();
  ParleyApiUtil::resetForTesting();
}

void ShareTest::deliver() {
  platform::RunLoop::main()->drain();
}

void ShareTest::writeInfoPlist(const Value& info) {
  ASSERT_TRUE(platform::PropertyList::writeToFile(info, bundleDir_ + "/Info.plist"));
}

std::vector<bool> ShareTest::appAnswers() {
  std::vector<bool> out;
  for (const auto& opened : platform::URLOpener::shared().openedURLs()) {
    // Only opens aimed at this app whose handled result holds a value are reported.
    if (opened.targetApplication == kBundleIdentifier && opened.handled) out.push_back(*opened.handled);
  }
  return out;
}

namespace {
std::shared_ptr<platform::Image> picture(int width, int height) {
  // Four bytes per pixel with alpha fixed at 255; for example, 20x20 needs 1600 bytes.
  platform::Data pixels(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    // The channel values wrap modulo 256, giving the same pattern on every run.
    pixels[i] = static_cast<uint8_t>(i * 7);
    pixels[i + 1] = static_cast<uint8_t>(i * 13);
    pixels[i + 2] = static_cast<uint8_t>(i * 3);
    pixels[i + 3] = 255;
  }
  return platform::Image::imageWithPixels(width, height, std::move(pixels));
}
}  // namespace

platform::Data ShareTest::pngBytes(int width, int height) {
  // value() is taken directly, so a failed encoding stops the test.
  return picture(width, height)->pngData().value();
}

platform::Data ShareTest::jpegBytes(int width, int height) {
  return picture(width, height)->jpegData(0.9).value();
}
