// Nine photos picked for a new record and the record sent at once, while the picker may still be
// writing their files; the process is killed as the screen is told the record was added, or at a
// random instant after the send. The next run (this test program again, on the same home folder)
// reads the store: a record that is there names only photo files that are there (its upload can be
// retried), and a record the screen was told of is there.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "app/loverecords/screens/THLoveRecordAddViewController.h"
#include "app/loverecords/tests/ComposeTestSupport.h"
#include "app/photos/picker/THImagePickerMutilSelector.h"
#include "platform/foundation/Sandbox.h"
#include "platform/media/ImagePickerController.h"
#include "platform/testing/ChildTest.h"

namespace {

constexpr const char* kRunsHomeVar = "TWYN_COMPOSE_RUNS_HOME";
constexpr const char* kRunsOutVar = "TWYN_COMPOSE_RUNS_OUT";
// "told": the process dies as the screen's delegate hears of the record; a number: that many
// microseconds after the send was tapped.
constexpr const char* kRunsKillVar = "TWYN_COMPOSE_RUNS_KILL";
constexpr int kRunsPhotos = 9;

// Writes "told" to the file named by kRunsOutVar when told of the record, and may die then.
class DyingAddDelegate : public platform::ViewController, public THLoveRecordAddDelegate {
 public:
  void addCtrlReturn(THLoveRecordAddViewController&, bool ifAdd) override {
    if (!ifAdd) return;
    told = true;
    if (const char* out = std::getenv(kRunsOutVar)) std::ofstream(out) << "told\n";
    if (dieWhenTold) ::kill(::getpid(), SIGKILL);
  }
  bool dieWhenTold = false;
  bool told = false;
};

class ComposeAcrossRunsChild : public composetest::ScreenTest {
 protected:
  void SetUp() override {
    const char* home = std::getenv(kRunsHomeVar);
    ASSERT_TRUE(home);
    ASSERT_TRUE(platform::Sandbox::setRoot(home));
    THImagePickerMutilSelector::resetForTesting();
    composetest::ScreenTest::SetUp();
  }
};

// Run 1: the photo compose screen, nine photos through the library picker, send; killed.
TEST_F(ComposeAcrossRunsChild, DISABLED_PickSendAndDie) {
  const char* kill = std::getenv(kRunsKillVar);
  ASSERT_TRUE(kill);
  auto delegate = std::make_shared<DyingAddDelegate>();
  auto compose = std::make_shared<THLoveRecordAddViewController>();
  compose->setAddType(THLoveRecordAddViewController::kAddTypePhotos);
  compose->setMAddDelegate(delegate);
  compose->setFromRecordList(true);
  nav->pushViewController(delegate, false);
  nav->pushViewController(compose, false);
  tester.pump(0.5);

  // The strip's library button: the picker for nine, nine photos picked, done.
  compose->mImgSelectView()->mutilImageUpload(kRunsPhotos);
  tester.pump(0.5);
  auto selector = THImagePickerMutilSelector::sharedImageSelector();
  auto picker = selector->imagePicker();
  ASSERT_TRUE(picker);
  for (int i = 0; i < kRunsPhotos; ++i) {
    platform::ImagePickerMediaInfo info;
    info.originalImage = composetest::picture(1000, 750, static_cast<uint8_t>(25 * i), 140, 90);
    info.referenceURL = "assets-library://asset/asset.JPG?id=" + std::to_string(i);
    selector->imagePickerControllerDidFinishPickingMediaWithInfo(*picker, info);
  }
  ASSERT_TRUE(tester.waitUntil(
      [&] { return selector->pics().size() == static_cast<size_t>(kRunsPhotos) && selector->loadImageFinished(); },
      std::chrono::seconds(60)));
  selector->doneHandler();
  ASSERT_EQ(compose->mImgSelectView()->shImgInfoArray().size(), static_cast<size_t>(kRunsPhotos));

  std::thread killer;
  if (std::string(kill) == "told") {
    delegate->dieWhenTold = true;
  } else {
    const auto after = std::chrono::microseconds(std::atoll(kill));
    killer = std::thread([after] {
      std::this_thread::sleep_for(after);
      ::kill(::getpid(), SIGKILL);
    });
  }
  compose->clickAddLoveRecord();
  // The process ends by the kill; the loop turns meanwhile (the screen may wait for the files).
  tester.waitUntil([] { return false; }, std::chrono::seconds(60));
  if (killer.joinable()) killer.join();
  FAIL() << "not killed";
}

// Run 2: the records of the store: "<records> <photos named> <photo files present>".
TEST(ComposeAcrossRunsReader, DISABLED_ReadStore) {
  const char* home = std::getenv(kRunsHomeVar);
  const char* out = std::getenv(kRunsOutVar);
  ASSERT_TRUE(home && out);
  ASSERT_TRUE(platform::Sandbox::setRoot(home));
  lovetest::installStore();
  lovetest::logInCouple();
  auto& files = THImageLocalFileManager::shareImageFileManager();
  size_t photos = 0, present = 0;
  const auto records = lovetest::db().allLoveRecords();
  for (const auto& record : records) {
    for (const auto& image : record->contentImages()) {
      ++photos;
      if (image->imageLocalUrl() && files.imageByPath(*image->imageLocalUrl())) ++present;
    }
  }
  std::ofstream(out) << records.size() << " " << photos << " " << present << "\n";
}

TEST(ComposeAcrossRuns, ARecordOfTheNextRunNamesOnlyPhotosOnDiskAndOneToldOfIsThere) {
  std::vector<std::string> kills{"told", "told"};
  std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<int> instant(0, 150000);
  for (int i = 0; i < 4; ++i) kills.push_back(std::to_string(instant(random)));
  int run = 0;
  for (const auto& kill : kills) {
    SCOPED_TRACE("killed " + (kill == "told" ? std::string("as told") : kill + " µs after the send"));
    const std::string name = std::to_string(run++);
    const std::string home = (platform::testing::tempDir() / ("home-" + name)).string();
    const std::string out = (platform::testing::tempDir() / ("out-" + name + ".txt")).string();
    const std::vector<std::string> env{std::string(kRunsHomeVar) + "=" + home, std::string(kRunsOutVar) + "=" + out,
                                       std::string(kRunsKillVar) + "=" + kill};
    bool told = false;
    {
      platform::testing::ChildTest first("ComposeAcrossRunsChild.DISABLED_PickSendAndDie", env);
      ASSERT_TRUE(first.started());
      const auto status = first.wait();
      ASSERT_TRUE(status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL) << "the first run was not killed";
      told = platform::testing::firstLineOf(out) == "told";
    }
    platform::testing::ChildTest next("ComposeAcrossRunsReader.DISABLED_ReadStore", env);
    ASSERT_TRUE(next.started());
    ASSERT_TRUE(platform::testing::ChildTest::passed(next.wait()));
    std::istringstream line(platform::testing::firstLineOf(out));
    size_t records = 0, photos = 0, present = 0;
    ASSERT_TRUE(line >> records >> photos >> present);
    EXPECT_EQ(present, photos) << "a stored record names photo files that are not on disk";
    EXPECT_EQ(photos, records * kRunsPhotos);
    if (told || kill == "told") {
      EXPECT_EQ(records, 1u) << "the screen was told of a record that is not there";
    }
  }
}

}  // namespace
