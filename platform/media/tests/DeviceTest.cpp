/*
 * Tests three media services that record what they do instead of producing sound, sensor readings
 * or messages. System sounds and vibrations are registered, played and disposed, then checked
 * through playedSounds and vibrationCount. The motion manager reads a scripted accelerometer feed
 * under a manual clock and delivers either on the main queue, drained by hand, or on an operation
 * queue the test waits on. The message composer reports every result to its delegate and keeps a
 * record of sent messages.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/AudioFile.h"
#include "platform/media/AudioServices.h"
#include "platform/media/MessageComposeViewController.h"
#include "platform/media/MotionManager.h"
#include "platform/testing/TestSupport.h"

using namespace platform;

TEST(AudioServicesTest, SystemSoundsAndVibrationAreRecorded) {
  const std::string path = (platform::testing::tempDir() / "dingdong.caf").string();
  PcmBuffer pcm{8000, 1, std::vector<int16_t>(800, 100)};
  ASSERT_TRUE(FileManager::writeAtomically(path, AudioFile::cafData(pcm)));
  const std::string junk = (platform::testing::tempDir() / "junk.caf").string();
  // Two bytes that are not a CAF file, so registering a sound from them must fail.
  ASSERT_TRUE(FileManager::writeAtomically(junk, Data{'x', 'y'}));

  SystemSoundID id = 0;
  ASSERT_EQ(AudioServices::createSystemSoundID(path, &id), AudioServices::kNoError);
  SystemSoundID bad = 0;
  EXPECT_NE(AudioServices::createSystemSoundID(junk, &bad), AudioServices::kNoError);
  EXPECT_NE(AudioServices::createSystemSoundID(path + ".missing", &bad), AudioServices::kNoError);

  AudioServices::playSystemSound(id);
  AudioServices::playSystemSound(kSystemSoundID_Vibrate);
  // An id that was never registered is ignored and not recorded.
  AudioServices::playSystemSound(id + 99);  // unknown: nothing
  AudioServices::playSystemSound(kSystemSoundID_Vibrate);
  const auto played = AudioServices::playedSounds();
  // Three entries: the registered sound and two vibrations, with the unknown id skipped. The
  // second entry's id, 4095, is the vibrate id.
  ASSERT_EQ(played.size(), 3u);
  EXPECT_EQ(played[0].path, path);
  EXPECT_EQ(played[1].id, 4095u);
  EXPECT_EQ(AudioServices::vibrationCount(), 2);

  EXPECT_EQ(AudioServices::disposeSystemSoundID(id), AudioServices::kNoError);
  // After disposal the id plays nothing, so the count stays at three.
  AudioServices::playSystemSound(id);
  EXPECT_EQ(AudioServices::playedSounds().size(), 3u);
}

TEST(MotionManagerTest, ScriptedShakeArrivesAtTheIntervalOnTheMainQueue) {
  // The clock moves only when the test advances it, so every delivery time below is set by the
  // test.
  ManualClockScope clock;
  MotionFeed::resetForTesting();
  auto manager = std::make_shared<MotionManager>();
  manager->setAccelerometerUpdateInterval(1.0 / 30);
  struct Seen {
    Acceleration a;
    double t;
    bool main;
  };
  std::vector<Seen> seen;
  MotionFeed::feedShake(2, 2.5, 1);  // +x, -x, +x, -x, rest
  manager->startAccelerometerUpdatesToQueue(DispatchQueue::main(), [&](auto data, const ErrorInfo* error) {
    EXPECT_EQ(error, nullptr);
    seen.push_back({data->acceleration(), data->timestamp(), RunLoop::isMainThread()});
  });
  EXPECT_TRUE(manager->isAccelerometerActive());
  // Six ticks of 1/30 second. Each tick is followed by a drain of the main run loop, so the
  // handler queued for that tick runs before the next one.
  for (int i = 0; i < 6; i++) {
    clock.clock().advanceSeconds(1.0 / 30);
    RunLoop::main()->drain();
  }
  ASSERT_EQ(seen.size(), 6u);
  // The expected x values: four alternating shake samples, then rest.
  const double xs[] = {2.5, -2.5, 2.5, -2.5, 0, 0};
  for (size_t i = 0; i < 6; i++) {
    EXPECT_EQ(seen[i].a.x, xs[i]) << i;
    EXPECT_TRUE(seen[i].main);
    if (i > 0) {
      // Consecutive timestamps are 1/30 second apart, within 1e-6.
      EXPECT_NEAR(seen[i].t - seen[i - 1].t, 1.0 / 30, 1e-6);
    }
  }
  // At rest the last reading has z equal to -1.
  EXPECT_EQ(seen.back().a.z, -1);

  manager->stopAccelerometerUpdates();
  // After stopping, another full second of ticks delivers nothing new.
  clock.clock().advanceSeconds(1);
  RunLoop::main()->drain();
  EXPECT_EQ(seen.size(), 6u);
  EXPECT_FALSE(manager->isAccelerometerActive());
}

TEST(MotionManagerTest, DeliversOnAnOperationQueue) {
  ManualClockScope clock;
  MotionFeed::resetForTesting();
  auto manager = std::make_shared<MotionManager>();
  // Zero is raised to kMinUpdateInterval, as the next line checks.
  manager->setAccelerometerUpdateInterval(0);  // raised to the shortest the sensor gives
  EXPECT_EQ(manager->accelerometerUpdateInterval(), MotionManager::kMinUpdateInterval);
  auto queue = OperationQueue::create("motion");
  std::atomic<int> count{0};
  std::atomic<bool> offMain{true};
  MotionFeed::feed({{0.1, 0.2, 0.3}});
  manager->startAccelerometerUpdatesToQueue(queue, [&](auto, const ErrorInfo*) {
    if (RunLoop::isMainThread()) offMain = false;
    count++;
  });
  clock.clock().advanceSeconds(0.03);
  // The handlers run on the operation queue rather than the main run loop, so the test waits on
  // the queue instead of draining.
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_EQ(count, 3);
  EXPECT_TRUE(offMain);
  EXPECT_EQ(manager->accelerometerData()->acceleration().x, 0);
  manager->stopAccelerometerUpdates();
}

namespace {
// Records each result the composer reports, in order.
struct ComposeEvents : MessageComposeViewControllerDelegate {
  std::vector<MessageComposeResult> results;
  void messageComposeViewController(MessageComposeViewController&, MessageComposeResult r) override {
    results.push_back(r);
  }
};
}  // namespace

TEST(MessageComposeTest, ReportsEachResult) {
  MessageComposeViewController::resetForTesting();
  EXPECT_TRUE(MessageComposeViewController::canSendText());
  // The flag changes only what canSendText answers; the composer below still reports results.
  MessageComposeViewController::setCanSendText(false);
  EXPECT_FALSE(MessageComposeViewController::canSendText());

  auto events = std::make_shared<ComposeEvents>();
  auto composer = MessageComposeViewController::create();
  composer->setMessageComposeDelegate(events);
  composer->setRecipients({"10086"});
  composer->setBody("Twynhome为您创造一个属于两人的专属空间！\nhttp://example.invalid/appdownload?cmd=1");
  for (auto r : {MessageComposeResult::Cancelled, MessageComposeResult::Sent, MessageComposeResult::Failed})
    composer->finishWithResult(r);
  ASSERT_EQ(events->results.size(), 3u);
  // The results are numbered Cancelled 0, Sent 1 and Failed 2.
  EXPECT_EQ(static_cast<int>(events->results[0]), 0);
  EXPECT_EQ(static_cast<int>(events->results[1]), 1);
  EXPECT_EQ(static_cast<int>(events->results[2]), 2);
  const auto sent = MessageComposeViewController::sentMessages();
  // Only the Sent result adds an entry to sentMessages.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].recipients, std::vector<std::string>{"10086"});
  EXPECT_EQ(sent[0].body, composer->body());
}
