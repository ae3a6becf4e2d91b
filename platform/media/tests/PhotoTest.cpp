/*
 * Tests the photo library, the image picker built on it, and the size limits on files read from
 * disk. The save helper routes an image either to Saved Photos or to a named album, drains the
 * main run loop so the completion can run, and returns the asset URL. The picker tests present the
 * picker, step between its album-list and grid screens, and read what a PickerEvents delegate
 * recorded. The last test uses sparse files to show oversized inputs are refused by size.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/AudioServices.h"
#include "platform/media/CaptureDevice.h"
#include "platform/media/ImagePickerController.h"
#include "platform/media/MotionManager.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/ui/Window.h"
#include "platform/testing/TestSupport.h"

using namespace platform;

namespace {

// Every pixel gets red r, green 10, blue 10 and alpha 255.
std::shared_ptr<Image> solid(int w, int h, uint8_t r) {
  Data px(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < px.size(); i += 4) px[i] = r, px[i + 1] = 10, px[i + 2] = 10, px[i + 3] = 255;
  return Image::imageWithPixels(w, h, std::move(px));
}

// An empty album name means Saved Photos; any other name goes to that album. The returned URL
// stays empty if the completion never ran.
std::string save(const Image& image, const std::string& album) {
  std::string url;
  bool done = false;
  auto completion = [&](const std::string& u, const ErrorInfo* error) {
    EXPECT_EQ(error, nullptr);
    url = u;
    done = true;
  };
  if (album.empty()) {
    PhotoLibrary::writeImageToSavedPhotosAlbum(image, completion);
  } else {
    PhotoLibrary::saveImageToAlbum(image, album, completion);
  }
  // The drain gives a completion queued on the main run loop the chance to run before done is
  // checked.
  RunLoop::main()->drain();
  EXPECT_TRUE(done);
  return url;
}

// Records the title of each screen shown, each pick and the number of cancels, in order.
struct PickerEvents : NavigationControllerDelegate, ImagePickerControllerDelegate {
  std::vector<std::string> shown;
  std::vector<ImagePickerMediaInfo> picks;
  int cancels = 0;
  void navigationControllerWillShowViewController(NavigationController&, const std::shared_ptr<ViewController>& c,
                                                  bool) override {
    shown.push_back(c->title());
  }
  void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController&,
                                                          const ImagePickerMediaInfo& info) override {
    picks.push_back(info);
  }
  void imagePickerControllerDidCancel(ImagePickerController&) override { cancels++; }
};

}  // namespace

TEST(PhotoLibraryTest, SavesToSavedPhotosAndToANamedAlbumCreatedOnFirstUse) {
  const std::string first = save(*solid(40, 30, 200), "");
  // Saving to Saved Photos creates no named album.
  EXPECT_TRUE(PhotoLibrary::albumNames().empty());
  const std::string second = save(*solid(40, 30, 50), "Twynhome");
  const std::string third = save(*solid(40, 30, 90), "Twynhome");
  EXPECT_EQ(PhotoLibrary::albumNames(), std::vector<std::string>{"Twynhome"});
  // The album lists its assets in the order they were saved.
  EXPECT_EQ(PhotoLibrary::assetURLsInAlbum("Twynhome"), (std::vector<std::string>{second, third}));
  // Three in all: the two album saves are also counted among the saved photos.
  EXPECT_EQ(PhotoLibrary::savedPhotoURLs().size(), 3u);
  // rfind with position 0 is a starts-with check.
  EXPECT_EQ(first.rfind("assets-library://asset/asset.JPG?id=", 0), 0u);
  auto image = PhotoLibrary::imageForAssetURL(second);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixelWidth(), 40);
  // JPEG is lossy, so the stored red value is only expected within 8 of 50.
  EXPECT_NEAR(image->pixels()[0], 50, 8);
}

TEST(PhotoLibraryTest, UrlsAndAlbumNamesStayInsideTheLibrary) {
  // A picture beside the library that a crafted URL might try to reach.
  const auto outside = platform::testing::tempDir() / "secret.JPG";
  ASSERT_TRUE(FileManager::writeAtomically(outside.string(), *solid(4, 4, 1)->jpegData(1)));
  // The URLs try a parent-directory id, an encoded one, an absolute path, an empty id, an ext that
  // differs from the JPG in the path, and a file URL. Each must give neither an id nor an image.
  for (const char* url : {"assets-library://asset/asset.JPG?id=../secret&ext=JPG",
                          "assets-library://asset/asset.JPG?id=..%2Fsecret&ext=JPG",
                          "assets-library://asset/asset.JPG?id=/etc/passwd&ext=JPG",
                          "assets-library://asset/asset.JPG?id=&ext=JPG",
                          "assets-library://asset/asset.JPG?id=ABC&ext=PNG",
                          "file:///tmp/secret.JPG"}) {
    EXPECT_FALSE(PhotoLibrary::assetIdFromURL(url)) << url;
    EXPECT_FALSE(PhotoLibrary::imageForAssetURL(url)) << url;
  }
  // Album names are kept as names: no folder is made for them.
  const std::string url = save(*solid(8, 8, 3), "../../escape");
  EXPECT_FALSE(url.empty());
  EXPECT_EQ(PhotoLibrary::albumNames(), std::vector<std::string>{"../../escape"});
  EXPECT_FALSE(FileManager::fileExists((platform::testing::tempDir() / "escape").string()));
  EXPECT_FALSE(PhotoLibrary::addAlbum(""));
  // A name one byte over kMaxAlbumNameBytes is refused, just like the empty name.
  EXPECT_FALSE(PhotoLibrary::addAlbum(std::string(PhotoLibrary::kMaxAlbumNameBytes + 1, 'a')));
  bool failed = false;
  // The empty name passed to an album save fails through the completion: the URL is empty and the
  // error code is kInvalidAlbumNameError.
  PhotoLibrary::saveImageToAlbum(*solid(8, 8, 3), "", [&](const std::string& u, const ErrorInfo* e) {
    failed = u.empty() && e && e->code == PhotoLibrary::kInvalidAlbumNameError;
  });
  // The result is read only after the main run loop is drained.
  RunLoop::main()->drain();
  EXPECT_TRUE(failed);
}

TEST(PhotoLibraryTest, PicturesDroppedIntoTheFolderAreSavedPhotos) {
  const std::string dcim = PhotoLibrary::rootPath() + "/DCIM";
  ASSERT_TRUE(FileManager::createDirectory(dcim));
  ASSERT_TRUE(FileManager::writeAtomically(dcim + "/IMG_0001.png", *solid(6, 6, 7)->pngData()));
  ASSERT_TRUE(FileManager::writeAtomically(dcim + "/notes.txt", Data{'x'}));
  ASSERT_TRUE(FileManager::writeAtomically(dcim + "/bad name.jpg", Data{'x'}));
  EXPECT_EQ(PhotoLibrary::savedPhotoURLs(),
            std::vector<std::string>{"assets-library://asset/asset.PNG?id=IMG_0001&ext=PNG"});
  EXPECT_TRUE(PhotoLibrary::imageForAssetURL(PhotoLibrary::savedPhotoURLs()[0]));
}

TEST(PhotoLibraryTest, SavedPhotosAreListedInTheOrderSaved) {
  // Saved one after the other, faster than the file system's clock ticks: their ids are random,
  // the list still keeps the order they came in, and the picker's grid shows that order.
  std::vector<std::string> saved;
  // Red values run 0, 20, up to 220, which all fit in uint8_t.
  for (uint8_t i = 0; i < 12; ++i) saved.push_back(save(*solid(4, 4, static_cast<uint8_t>(20 * i)), ""));
  EXPECT_EQ(PhotoLibrary::savedPhotoURLs(), saved);

  // Pictures dropped into the folder are listed by their time, then by name on a tie.
  const std::string dcim = PhotoLibrary::rootPath() + "/DCIM";
  const auto png = *solid(4, 4, 9)->pngData();
  // One hour ahead of now, so the dropped files come after the twelve saves in the listing.
  const auto later = std::filesystem::file_time_type::clock::now() + std::chrono::hours(1);
  const std::pair<std::string, std::filesystem::file_time_type> dropped[] = {
      {"A_last", later + std::chrono::seconds(2)}, {"Z_tied", later}, {"B_tied", later}};
  for (const auto& [id, time] : dropped) {
    ASSERT_TRUE(FileManager::writeAtomically(dcim + "/" + id + ".png", png));
    std::filesystem::last_write_time(dcim + "/" + id + ".png", time);
  }
  auto expected = saved;
  // Expected order: B_tied before Z_tied by name at the same time, then A_last for its later time,
  // despite its name.
  for (const char* id : {"B_tied", "Z_tied", "A_last"}) expected.push_back(PhotoLibrary::assetURLForId(id, "png"));
  EXPECT_EQ(PhotoLibrary::savedPhotoURLs(), expected);
}

TEST(ImagePickerTest, AnnouncesItsScreensAndAPickLeavesItOpen) {
  save(*solid(20, 10, 60), "");
  const std::string inAlbum = save(*solid(20, 10, 120), "Twynhome");
  auto picker = ImagePickerController::create();
  auto events = std::make_shared<PickerEvents>();
  picker->setDelegate(events);
  picker->setImagePickerDelegate(events);
  EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerControllerSourceType::PhotoLibrary));
  picker->setSourceType(ImagePickerControllerSourceType::PhotoLibrary);
  auto window = std::make_shared<Window>();
  auto owner = std::make_shared<ViewController>();
  window->setRootViewController(owner);
  window->makeKeyAndVisible();
  owner->presentViewController(picker, false);
  RunLoop::main()->drain();
  // Presenting the picker first shows its album list, titled Photos.
  ASSERT_EQ(events->shown, std::vector<std::string>{"Photos"});
  auto list = std::dynamic_pointer_cast<ImagePickerAlbumListController>(picker->topViewController());
  ASSERT_TRUE(list);
  // Saved Photos comes first, then the named albums.
  EXPECT_EQ(list->albumNames(), (std::vector<std::string>{PhotoLibrary::kSavedPhotosName, "Twynhome"}));

  // Picking needs a grid screen, so it fails on the album list.
  EXPECT_FALSE(picker->pickPhotoAtIndex(0));  // not on a grid
  EXPECT_FALSE(picker->openAlbum("Nope", false));
  ASSERT_TRUE(picker->openAlbum("Twynhome", false));
  RunLoop::main()->drain();
  EXPECT_EQ(events->shown, (std::vector<std::string>{"Photos", "Twynhome"}));
  // The album holds a single photo, so index 1 is out of range.
  EXPECT_FALSE(picker->pickPhotoAtIndex(1));
  ASSERT_TRUE(picker->pickPhotoAtIndex(0));
  ASSERT_EQ(events->picks.size(), 1u);
  EXPECT_EQ(events->picks[0].referenceURL, inAlbum);
  ASSERT_TRUE(events->picks[0].originalImage);
  EXPECT_EQ(events->picks[0].originalImage->pixelWidth(), 20);
  // Editing was not enabled, so no edited image is given.
  EXPECT_FALSE(events->picks[0].editedImage);
  // Still open on the grid: a second pick works.
  EXPECT_TRUE(picker->pickPhotoAtIndex(0));
  // The album list and the grid are both still on the navigation stack.
  EXPECT_EQ(picker->viewControllers().size(), 2u);

  picker->popViewControllerAnimated(false);
  RunLoop::main()->drain();
  // Popping the grid shows the list again, and the delegate is told.
  EXPECT_EQ(events->shown.back(), "Photos");
  picker->cancel();
  EXPECT_EQ(events->cancels, 1);
}

TEST(ImagePickerTest, CameraSourceAndAvailability) {
  auto picker = ImagePickerController::create();
  auto events = std::make_shared<PickerEvents>();
  picker->setImagePickerDelegate(events);
  EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerControllerSourceType::Camera));
  ImagePickerController::setSourceTypeAvailable(ImagePickerControllerSourceType::Camera, false);
  EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(ImagePickerControllerSourceType::Camera));
  picker->setSourceType(ImagePickerControllerSourceType::Camera);
  // A picture taken with the camera comes from no library asset, so its reference URL is empty.
  ASSERT_TRUE(picker->takePicture());
  ASSERT_EQ(events->picks.size(), 1u);
  EXPECT_TRUE(events->picks[0].referenceURL.empty());
  // Held in portrait: the landscape sensor picture stands upright.
  EXPECT_EQ(events->picks[0].originalImage->size().height, 640);
}

// With the SavedPhotosAlbum source the picker opens straight on the grid: opening an album and
// taking a picture fail, and index 0 can be picked at once.
TEST(ImagePickerTest, SavedPhotosSourceStartsOnTheGrid) {
  const std::string url = save(*solid(12, 12, 30), "");
  auto picker = ImagePickerController::create();
  auto events = std::make_shared<PickerEvents>();
  picker->setImagePickerDelegate(events);
  picker->setAllowsEditing(true);
  picker->setSourceType(ImagePickerControllerSourceType::SavedPhotosAlbum);
  EXPECT_FALSE(picker->openAlbum("Twynhome"));
  EXPECT_FALSE(picker->takePicture());
  ASSERT_TRUE(picker->pickPhotoAtIndex(0));
  ASSERT_EQ(events->picks.size(), 1u);
  EXPECT_EQ(events->picks[0].referenceURL, url);
  // allowsEditing was set, so the pick carries an edited image.
  EXPECT_TRUE(events->picks[0].editedImage);
}

TEST(MediaBoundsTest, OversizedFilesFromOutsideAreRefusedUnread) {
  // Sparse files: the size is checked before a byte is read.
  auto sparse = [](const std::string& path, uint64_t size) {
    // Writing one byte and then calling resize_file creates a file of the given size without
    // writing the rest.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    { std::ofstream(path, std::ios::binary) << "x"; }
    std::filesystem::resize_file(path, size);
  };
  const std::string dcim = PhotoLibrary::rootPath() + "/DCIM";
  sparse(dcim + "/HUGE.JPG", PhotoLibrary::kMaxImageFileBytes + 1);
  // The oversized picture is still listed, but no image is produced from it.
  ASSERT_EQ(PhotoLibrary::savedPhotoURLs().size(), 1u);
  EXPECT_FALSE(PhotoLibrary::imageForAssetURL(PhotoLibrary::savedPhotoURLs()[0]));

  sparse(PhotoLibrary::rootPath() + "/Albums.plist", PhotoLibrary::kMaxAlbumFileBytes + 1);
  // An album file over kMaxAlbumFileBytes yields no album names.
  EXPECT_TRUE(PhotoLibrary::albumNames().empty());

  const std::string frame = (platform::testing::tempDir() / "frame.jpg").string();
  sparse(frame, CaptureDevice::kMaxFrameFileBytes + 1);
  EXPECT_FALSE(CaptureDevice::defaultDeviceWithMediaType(CaptureDevice::kMediaTypeVideo)->setFrameImageFile(frame));

  const std::string sound = (platform::testing::tempDir() / "big.caf").string();
  sparse(sound, AudioFile::kMaxFileBytes + 1);
  ErrorInfo error;
  auto player = AudioPlayer::createWithContentsOfFile(sound, &error);
  // A player object is still returned, but preparing it fails and sets kUnsupportedFormatError.
  EXPECT_FALSE(player->prepareToPlay());
  EXPECT_EQ(error.code, AudioPlayer::kUnsupportedFormatError);
  SystemSoundID id = 0;
  EXPECT_NE(AudioServices::createSystemSoundID(sound, &id), AudioServices::kNoError);

  // Five more readings than the limit are fed, and the queue holds exactly kMaxQueued afterwards.
  MotionFeed::feed(std::vector<Acceleration>(MotionFeed::kMaxQueued + 5, Acceleration{1, 1, 1}));
  EXPECT_EQ(MotionFeed::queued(), MotionFeed::kMaxQueued);
}
