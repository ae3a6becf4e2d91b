// The app's uploader: its records and answers, its monitor statistics, and whole uploads with real
// tickets: the account logs in to the devserver world, the uploader takes the encrypted A2 and the
// B2 from the login service and uploads to the devserver's upload server on loopback, which checks
// both. Time-outs on the manual clock.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "Brio/uvo/UniPacket.h"
#include "KynSDK/Common/KynCommon.h"
#include "KynSDK/Configuration/CacheTable.h"
#include "KynSDK/Configuration/IpInfo.h"
#include "KynSDK/Configuration/IpInfoMgr.h"
#include "KynSDK/DNSMgr/KynDNSMgr.h"
#include "KynSDK/DNSMgr/KynDNSRequest.h"
#include "KynSDK/IPStrategyMgr/IPInfoModel.h"
#include "KynSDK/IPStrategyMgr/IPStrategyMgr.h"
#include "KynSDK/RequestMgr/Request.h"
#include "KynSDK/SessionMgr/KynSessionMgr.h"
#include "KynSDK/extern/OrvoSDK/Common/OrvoSdkSettings.h"
#include "SNSLib/Foundation/THSetArgDebug.h"
#include "SNSLib/Login/SNSLoginService.h"
#include "SNSLib/Login/SNSLoginServiceDelegate.h"
#include "SNSLib/tests/SNSDevWorldLogin.h"
#include "analytics/EVRAppMonitorStat.h"
#include "devserver/orvo/OrvoLoginServer.h"
#include "devserver/upload/UploadDevServer.h"
#include "devserver/world/DevWorld.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "upload/KSUploadModule2/Config/KSUploadConfigManager.h"
#include "upload/SNSFileUploader/SNSFileUploader.h"
#include "upload/SNSFileUploader/TWUploadRecords.h"
#include "upload/tests/UploadLoopbackConfig.h"

using platform::Data;

namespace {

// Writes only the record's tagged fields, with no structure head around them. This matches the
// bare form in which the upload server's answers arrive, so the decode functions can be fed
// directly.
template <typename T>
Data fileUploaderBare(const T& record) {
  tarn::BrioOutputStream<tarn::BufferWriter> out;
  record.writeTo(out);
  return Data(out.buffer(), out.buffer() + out.length());
}

// Builds a 24×16 RGBA image whose bytes depend on the seed, so each seed gives a different picture
// and therefore a different upload body.
std::shared_ptr<platform::Image> fileUploaderPicture(int seed) {
  const int w = 24, h = 16;
  Data pixels(static_cast<size_t>(w * h * 4));
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<uint8_t>((i * 7 + static_cast<size_t>(seed) * 31) & 0xff);
  // Forces every fourth byte, starting at index 3 (the alpha channel), to opaque so the picture
  // has no transparency.
  for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 0xff;
  return platform::Image::imageWithPixels(w, h, std::move(pixels));
}

// What one caller of the uploader hears, in order.
class FileUploaderRecorder : public SNSFileUploaderDelegate {
 public:
  // One callback as this recorder received it; the events are appended in arrival order, so tests
  // can compare positions and timestamps.
  struct Event {
    std::string kind;  // "progress", "success", "fail"
    int64_t index = 0;
    int32_t type = -1;
    float progress = 0;
    std::shared_ptr<THUploadInfoResp> result;
    std::optional<SNSFileUploadError> error;
    // Stamped when the event is built, which lets a test check that one upload ended before
    // another one started reporting.
    std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now();
  };
  void uploadProgress(SNSFileUploader&, float progress, int32_t type, int64_t index) override {
    events.push_back({"progress", index, type, progress, nullptr, std::nullopt});
  }
  void successUpload(SNSFileUploader&, const std::shared_ptr<THUploadInfoResp>& result, int32_t type,
                     int64_t index) override {
    events.push_back({"success", index, type, 0, result, std::nullopt});
  }
  void failUpload(SNSFileUploader&, const std::optional<SNSFileUploadError>& error, int64_t index) override {
    events.push_back({"fail", index, -1, 0, nullptr, error});
  }
  // Keeps only the final events, success or fail, dropping progress, so a test can check that an
  // upload ended exactly once.
  std::vector<Event> ends() const {
    std::vector<Event> out;
    for (const auto& e : events) {
      if (e.kind != "progress") out.push_back(e);
    }
    return out;
  }
  std::vector<Event> events;
};

class SNSFileUploaderTest : public ::testing::Test {
 protected:
  // Every test starts on a reachable WiFi network with no BSSID, so reachability checks let
  // uploads start unless a test changes it.
  void SetUp() override {
    platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWiFi);
    platform::Reachability::setWifiBSSID(std::nullopt);
  }
  // The uploader is reset first in every test; the login, session, request and server teardown
  // only applies when startWorldAndLogIn built a world. Draining at the end runs any callbacks
  // still queued, so they cannot leak into the next test.
  void TearDown() override {
    SNSFileUploader::resetForTesting();
    if (world) {
      SNSLoginService::resetForTesting();
      // Sessions are cleared on the request thread, where the session manager is used by requests.
      Request::performOnRequestThread([] { KynSessionMgr::instance()->clear(); });
      Request::resetForTesting();
      uploadServer.stop();
      world->stop();
    }
    platform::RunLoop::main()->drain();
  }

  // A devserver world, its account logged in through the login service, and the upload server
  // checking that account's tickets.
  void startWorldAndLogIn() {
    DevWorld::Options options;
    // No Kyn HTTP ports are opened for this world.
    options.kynHttpPorts = {};
    world = std::make_unique<DevWorld>(options);
    ASSERT_TRUE(world->start());
    auto service = snstest::loginServiceForWorld(*world);
    ASSERT_TRUE(snstest::logInWorldTestAccount(*service));

    // The upload server must see the world before it starts, so it can check the tickets of the
    // account that was just logged in.
    uploadServer.useWorld(*world);
    ASSERT_TRUE(uploadServer.start());
    // Points the upload configuration at the loopback server's single port, so uploads reach it
    // instead of any configured address.
    uploadtest::useLoopbackUploadPorts({uploadServer.port()});
  }
  bool pump(const std::function<bool()>& done) { return snstest::pumpMainLoop(done); }

  std::unique_ptr<DevWorld> world;
  UploadDevServer uploadServer;
};

}  // namespace

TEST(SNSFileUploaderRecordsTest, PictureDescriptionCarriesTheBridgeFieldsAndEmptyTexts) {
  TWUploadPhoto photo;
  EXPECT_EQ(photo.fileType, 6);
  EXPECT_EQ(photo.fileFmt, 0);
  photo.sPicTitle = "test";
  photo.sPicDesc = "我们的第一天";
  photo.ePicUseType = 4;
  // A picture description with only a title, a description and a use type set; all other
  // properties stay absent or zero.
  Data desc = photo.generateDescription();
  ASSERT_GT(desc.size(), 4u);
  // The description is an envelope; the test expects request id 100, servant "t" and function
  // "sound" for a picture.
  uvo::UniPacket<> envelope;
  envelope.decode(reinterpret_cast<const char*>(desc.data()), static_cast<uint32_t>(desc.size()));
  EXPECT_EQ(envelope.iRequestId, 100);
  EXPECT_EQ(envelope.sServantName, "t");
  EXPECT_EQ(envelope.sFuncName, "sound");
  // The record is prefilled with non-default values, so the checks below prove that get overwrote
  // every field. The absent album id arrives as an empty text and batchId as 0, not as the
  // leftovers "x" and 9.
  TWU::TWUploadPicReq req;
  req.sAlbumID = "x";
  req.batchId = 9;
  envelope.get("TWUploadPicReq", req);
  EXPECT_EQ(req.sPicTitle, "test");
  EXPECT_EQ(req.sPicDesc, "我们的第一天");
  EXPECT_EQ(req.ePicUseType, 4);
  EXPECT_EQ(req.sAlbumID, "");
  EXPECT_EQ(req.batchId, 0);
  EXPECT_EQ(req.eFileType, 0);
  EXPECT_EQ(req.sPicPath, "");
  EXPECT_EQ(req.iPicWidth, 0);
  EXPECT_EQ(req.iPicHeight, 0);
  EXPECT_EQ(req.sReserved, "");

  TWUploadSound sound;
  EXPECT_EQ(sound.fileType, 7);
  EXPECT_EQ(sound.fileFmt, 1);
  sound.eFormat = 1;
  sound.iSecondUp = 5;
  // The voice description is built the same way; only its record and key name differ.
  Data voiceDesc = sound.generateDescription();
  uvo::UniPacket<> voiceEnvelope;
  voiceEnvelope.decode(reinterpret_cast<const char*>(voiceDesc.data()), static_cast<uint32_t>(voiceDesc.size()));
  TWU::TWUploadSoundReq voice;
  voiceEnvelope.get("TWUploadSoundReq", voice);
  EXPECT_EQ(voice.eFormat, 1);
  EXPECT_EQ(voice.iSecondUp, 5);
}

TEST(SNSFileUploaderRecordsTest, PictureAnswers) {
  TWU::TWUploadPicRsp oneLetter;
  oneLetter.sUrl = "u";
  oneLetter.sPhotoId = "p1";
  oneLetter.iWidth = 640;
  // A record written with only URL "u", photo id "p1" and width 640 set; all other fields keep
  // their defaults.
  Data bytes = fileUploaderBare(oneLetter);
  auto r = SNSFileUploader::brioImageDecodeBody(bytes.data(), static_cast<uint32_t>(bytes.size()));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->sUrl, "u");
  // The thumbnail is derived by appending "100" to the URL: "u" gives "u100".
  EXPECT_EQ(r->sThumbnailUrl, "u100");
  EXPECT_EQ(r->sPhotoId, "p1");
  EXPECT_EQ(r->iWidth, 640);

  // No URL (tag 1 absent): no URL and no thumbnail, the rest filled.
  tarn::BrioOutputStream<tarn::BufferWriter> out;
  // Hand-written fields: the result code at tag 0, an album id at tag 2 and a height at tag 5,
  // with tag 1 (the URL) left out.
  out.write(int32_t{0}, 0);
  out.write(std::string("album-7"), 2);
  out.write(int32_t{480}, 5);
  Data noUrl(out.buffer(), out.buffer() + out.length());
  r = SNSFileUploader::brioImageDecodeBody(noUrl.data(), static_cast<uint32_t>(noUrl.size()));
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->sUrl);
  EXPECT_FALSE(r->sThumbnailUrl);
  EXPECT_EQ(r->sAlbumId, "album-7");
  EXPECT_EQ(r->iHeight, 480);

  // Zero bytes: a record of empty texts and zeros.
  r = SNSFileUploader::brioImageDecodeBody(nullptr, 0);
  // Nothing to read still yields a record, because every field of the picture answer is optional.
  // The URL stays absent because its text is empty.
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->sUrl);
  EXPECT_EQ(r->sPhotoId, "");
  EXPECT_EQ(r->sName, "");
  EXPECT_EQ(r->iUploadTs, 0);

  // A wrong type at a tag, or a string running past the end: no record.
  tarn::BrioOutputStream<tarn::BufferWriter> wrong;
  // Tag 0 holds a text where the result code, a number, is expected; the decode must refuse the
  // whole record.
  wrong.write(std::string("not a number"), 0);
  Data wrongBytes(wrong.buffer(), wrong.buffer() + wrong.length());
  EXPECT_FALSE(SNSFileUploader::brioImageDecodeBody(wrongBytes.data(), static_cast<uint32_t>(wrongBytes.size())));
  // The first 3 bytes of a valid answer, so a field runs past the end of the buffer.
  Data cut(bytes.begin(), bytes.begin() + 3);
  EXPECT_FALSE(SNSFileUploader::brioImageDecodeBody(cut.data(), static_cast<uint32_t>(cut.size())));
}

TEST(SNSFileUploaderRecordsTest, VoiceAnswers) {
  EXPECT_FALSE(SNSFileUploader::brioSoundDecodeBody(nullptr, 0));  // the result code is required
  TWU::TWUploadSoundRsp answer;
  answer.sId = "v-1";
  // The seconds text is sent, but the voice result record has no field for it.
  answer.sSecond = "ignored";
  Data bytes = fileUploaderBare(answer);
  auto r = SNSFileUploader::brioSoundDecodeBody(bytes.data(), static_cast<uint32_t>(bytes.size()));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->sId, "v-1");
  // The voice answer never fills a URL, only the id.
  EXPECT_FALSE(r->sUrl);
}

TEST(SNSFileUploaderRecordsTest, MonitorStatisticsOfUsageReports) {
  struct Case {
    KSUploadRepInfo info;
    int32_t resultType, returnCode;
    uint64_t ms;
  };
  // Cost in milliseconds is truncated toward zero (12.9 gives 12, 3000.5 gives 3000), and a
  // negative cost gives 0. A missing or zero second field gives result type 0 and code 0; any
  // other value gives type 1 with that value as the code, as with -11 and 5.
  const std::vector<Case> cases = {
      {{12.9, std::nullopt, std::nullopt, std::nullopt}, 0, 0, 12},
      {{250.0, 0, std::nullopt, 0}, 0, 0, 250},
      {{3000.5, -11, std::string("timeout"), 2}, 1, -11, 3000},
      {{-1.0, 5, std::nullopt, std::nullopt}, 1, 5, 0},
  };
  // Each case is checked independently; the cost is streamed on failure to identify which case
  // broke.
  for (const auto& c : cases) {
    auto stat = SNSFileUploader::monitorStatForReport(c.info);
    EXPECT_EQ(stat->interface(), std::string("twynapp.upload.action"));
    EXPECT_EQ(stat->resultType(), c.resultType) << c.info.costTime;
    EXPECT_EQ(stat->returnCode(), c.returnCode) << c.info.costTime;
    EXPECT_EQ(stat->consumedMilliseconds(), c.ms) << c.info.costTime;
  }
}

// Both pictures go through the real ticket path against the loopback server, so a success here
// proves the tickets were accepted.
TEST_F(SNSFileUploaderTest, TwoPicturesGetIndexesTwoAndThreeAndUploadInOrderWithProgressToTheEnd) {
  ASSERT_NO_FATAL_FAILURE(startWorldAndLogIn());
  auto uploader = SNSFileUploader::sharedUploader();
  auto first = std::make_shared<FileUploaderRecorder>();
  auto second = std::make_shared<FileUploaderRecorder>();
  // Indexes count up per launch, starting at 2 in a fresh uploader; the use type and description
  // do not affect them.
  EXPECT_EQ(uploader->uploadImage(fileUploaderPicture(1), 4, "", first), 2);
  EXPECT_EQ(uploader->uploadImage(fileUploaderPicture(2), 1, "desc", second), 3);
  const std::string firstFile = uploader->imagePathForIndex(2), secondFile = uploader->imagePathForIndex(3);
  EXPECT_EQ(std::filesystem::path(firstFile).parent_path(), std::filesystem::path(SNSFileUploader::filesFolder()));
  EXPECT_TRUE(std::filesystem::exists(firstFile));
  EXPECT_TRUE(std::filesystem::exists(secondFile));
  // The second waits for the first.
  EXPECT_EQ(uploader->uploadList().size(), 2u);
  // Pumps the main loop until both callers have heard an end. The queue runs one target at a time,
  // so the second can only finish after the first.
  ASSERT_TRUE(pump([&] { return !first->ends().empty() && !second->ends().empty(); }));

  for (auto* rec : {first.get(), second.get()}) {
    auto ends = rec->ends();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].kind, "success") << (ends[0].error ? ends[0].error->domain : "");
    EXPECT_EQ(ends[0].type, 0);
    // Picture ends carry the picture result type with callback type 0; the album id "album" is
    // whatever the dev upload server answers.
    auto picture = std::dynamic_pointer_cast<THUploadPicInfoResp>(ends[0].result);
    ASSERT_TRUE(picture);
    ASSERT_TRUE(picture->sUrl);
    EXPECT_EQ(*picture->sThumbnailUrl, *picture->sUrl + "100");
    EXPECT_EQ(picture->sAlbumId, "album");
    // Progress rises to 1 before the answer.
    ASSERT_GE(rec->events.size(), 2u);
    // The last-but-one event is progress at exactly 1.0, so callers always see a full bar before
    // the success.
    EXPECT_EQ(rec->events[rec->events.size() - 2].kind, "progress");
    EXPECT_FLOAT_EQ(rec->events[rec->events.size() - 2].progress, 1.0f);
  }
  EXPECT_EQ(first->events.back().index, 2);
  EXPECT_EQ(second->events.back().index, 3);
  // In order: the first picture is answered before the second one makes any progress.
  EXPECT_LT(first->events.back().at, second->events.front().at);
  // The server stored both uploads as complete, as file type 6, under the test account's uin,
  // which proves that the tickets it checked belonged to that account.
  auto stored = uploadServer.uploads();
  ASSERT_EQ(stored.size(), 2u);
  for (const auto& u : stored) {
    EXPECT_TRUE(u.complete);
    EXPECT_EQ(u.fileType, 6);
    EXPECT_EQ(u.uin, OrvoLoginServer::kTestUin);
  }
  EXPECT_TRUE(uploader->uploadList().empty());
  EXPECT_FALSE(uploader->watchdogRunning());
  // The files were for these uploads only, and the next launch names its files otherwise.
  EXPECT_FALSE(std::filesystem::exists(firstFile));
  EXPECT_FALSE(std::filesystem::exists(secondFile));
  // A reset stands in for a new launch, and the per-launch prefix makes index 2 map to a different
  // path than before.
  SNSFileUploader::resetForTesting();
  EXPECT_NE(SNSFileUploader::sharedUploader()->imagePathForIndex(2), firstFile);
}

TEST_F(SNSFileUploaderTest, VoiceClipUploadsAsTheAppsVoiceKindAndAnswersItsId) {
  ASSERT_NO_FATAL_FAILURE(startWorldAndLogIn());
  auto uploader = SNSFileUploader::sharedUploader();
  std::vector<SNSFileUploader::Progress> seen;
  // The static progress observer sees byte counts for every upload, separately from the per-caller
  // delegate.
  SNSFileUploader::setProgressObserver([&](const SNSFileUploader::Progress& p) { seen.push_back(p); });
  auto rec = std::make_shared<FileUploaderRecorder>();
  Data clip(9000);
  for (size_t i = 0; i < clip.size(); ++i) clip[i] = static_cast<uint8_t>(i * 11);
  // Audio at format 1 (AMR) with a length of 3 seconds; audio indexes come from the same counter
  // as pictures, so a fresh uploader gives 2.
  const int32_t index = uploader->uploadAudio(clip, 1, 3, rec);
  EXPECT_EQ(index, 2);
  // Named per launch in the uploader's folder, and there only while it is uploaded.
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(SNSFileUploader::filesFolder()))
    files.push_back(entry.path().filename().string());
  ASSERT_EQ(files.size(), 1u);
  // The file name is a 36-character per-launch prefix followed by "-2.amr", so its total size and
  // suffix pin down the naming scheme.
  EXPECT_EQ(files[0].size(), 36 + std::string("-2.amr").size());
  EXPECT_EQ(files[0].substr(36), "-2.amr");
  ASSERT_TRUE(pump([&] { return !rec->ends().empty(); }));
  // The uploader's folder is empty once the upload has ended, because its copy is deleted after
  // the end.
  EXPECT_TRUE(std::filesystem::is_empty(SNSFileUploader::filesFolder()));
  auto ends = rec->ends();
  ASSERT_EQ(ends.size(), 1u);
  ASSERT_EQ(ends[0].kind, "success");
  EXPECT_EQ(ends[0].type, 1);
  EXPECT_EQ(ends[0].index, 2);
  auto voice = std::dynamic_pointer_cast<THUploadSoundInfoResp>(ends[0].result);
  ASSERT_TRUE(voice);
  ASSERT_TRUE(voice->sId);
  // rfind with position 0 only matches at the start, so this checks that the id starts with
  // "voice-".
  EXPECT_EQ(voice->sId->rfind("voice-", 0), 0u);
  auto stored = uploadServer.uploads();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].fileType, 7);
  // Whoever shows the upload sees its bytes up to the total, then its end.
  ASSERT_GE(seen.size(), 2u);
  const auto& last = seen[seen.size() - 2];
  EXPECT_EQ(last.index, 2);
  EXPECT_EQ(last.type, 1);
  EXPECT_GT(last.total, static_cast<int64_t>(clip.size()));  // the description travels too
  // The last progress report before the end has sent equal to total; the final report then marks
  // the upload finished and succeeded.
  EXPECT_EQ(last.sent, last.total);
  EXPECT_TRUE(seen.back().finished);
  EXPECT_TRUE(seen.back().succeeded);
}

// Files a killed launch left in the uploader's folder go when the next launch makes the uploader;
// nothing else does: other names, folders, links (not followed), and a folder that is itself a
// link.
TEST_F(SNSFileUploaderTest, MakingTheUploaderSweepsTheFilesEarlierLaunchesLeft) {
  namespace fs = std::filesystem;
  // The folder belongs to the uploader; the outside folder is where link targets and the
  // redirected folder point, to prove that nothing is followed.
  const fs::path folder = SNSFileUploader::filesFolder();
  const fs::path outside = fs::path(platform::Sandbox::documentsPath()) / "elsewhere";
  // A name in the per-launch form left by some earlier launch, uppercase as the uploader writes
  // it.
  const std::string earlier = "0B1C2D3E-4F50-4617-8293-A4B5C6D7E8F9";
  fs::create_directories(folder);
  fs::create_directories(outside);
  auto write = [](const fs::path& path) {
    ASSERT_TRUE(platform::FileManager::writeInPlace(path.string(), Data(4, 7)));
  };
  // The link target and, later, the file seen through a linked folder. It must survive both
  // sweeps.
  write(outside / (earlier + "-9.jpg"));
  enum Kind { File, Folder, Link };
  const struct {
    std::string name;
    Kind kind;
    bool stays;
  } entries[] = {
      {earlier + "-3.jpg", File, false},
      {earlier + "-4.amr", File, false},
      {earlier + "-5.mp3", File, false},
      {"notes.txt", File, true},
      {earlier + "-6.png", File, true},
      {earlier + "-x.jpg", File, true},
      {"0b1c2d3e-4f50-4617-8293-a4b5c6d7e8f9-7.jpg", File, true},
      {earlier + "-8.jpg", Folder, true},
      {earlier + "-9.jpg", Link, true},
  };
  for (const auto& e : entries) {
    // Only plain files named prefix, dash, numeric index and a .jpg, .amr or .mp3 extension are
    // swept. The .png, the non-numeric index, the lowercase prefix, the folder and the link all
    // stay.
    if (e.kind == File) write(folder / e.name);
    if (e.kind == Folder) fs::create_directories(folder / e.name / "inside");
    if (e.kind == Link) fs::create_symlink(outside / e.name, folder / e.name);
  }

  auto uploader = SNSFileUploader::sharedUploader();
  // symlink_status checks the entry itself rather than what a link points to, so a removed link is
  // reported as gone even if its target remains.
  for (const auto& e : entries) EXPECT_EQ(fs::exists(fs::symlink_status(folder / e.name)), e.stays) << e.name;
  // The link was not followed, so the file it points to survives the sweep.
  EXPECT_TRUE(fs::exists(outside / (earlier + "-9.jpg")));

  // The next launch finds the folder replaced by a link to files elsewhere.
  SNSFileUploader::resetForTesting();
  // Replaces the uploader's folder with a link to the outside folder before the next uploader is
  // made.
  fs::remove_all(folder);
  fs::create_directory_symlink(outside, folder);
  SNSFileUploader::sharedUploader();
  EXPECT_TRUE(fs::exists(outside / (earlier + "-9.jpg"))) << "a linked folder is not swept";
  // Removes only the link, not the outside folder it points to.
  fs::remove(folder);
}

TEST_F(SNSFileUploaderTest, ACancelledTargetStillUploadsSilentlyAndTheNextOneGoesOn) {
  ASSERT_NO_FATAL_FAILURE(startWorldAndLogIn());
  auto uploader = SNSFileUploader::sharedUploader();
  auto quiet = std::make_shared<FileUploaderRecorder>();
  auto loud = std::make_shared<FileUploaderRecorder>();
  const int32_t a = uploader->uploadImage(fileUploaderPicture(3), 0, "", quiet);
  uploader->uploadImage(fileUploaderPicture(4), 0, "", loud);
  // Cancelling removes the caller, not the upload: the first picture is still sent, just without
  // callbacks.
  uploader->cancelTarget(a);
  ASSERT_TRUE(pump([&] { return !loud->ends().empty(); }));
  // The cancelled caller heard nothing at all, not even progress.
  EXPECT_TRUE(quiet->events.empty());
  EXPECT_EQ(loud->ends()[0].kind, "success");
  // Both pictures reached the server, so cancelling a target did not stop it being sent.
  EXPECT_EQ(uploadServer.uploads().size(), 2u);
}

TEST_F(SNSFileUploaderTest, RefusedAndUnwritableFilesAndNoNetwork) {
  ASSERT_NO_FATAL_FAILURE(startWorldAndLogIn());
  auto uploader = SNSFileUploader::sharedUploader();
  auto rec = std::make_shared<FileUploaderRecorder>();
  // A null image still uses up an index.
  EXPECT_EQ(uploader->uploadImage(nullptr, 0, "", rec), -1);
  EXPECT_EQ(uploader->uploadAudio(std::nullopt, 1, 2, rec), -1);
  EXPECT_EQ(uploader->uploadImage(fileUploaderPicture(5), 0, "", nullptr), -1);
  // The three refused calls each consumed an index (2, 3 and 4), so fileIndex reports 4 and the
  // next upload gets 5.
  EXPECT_EQ(uploader->fileIndex(), 4);
  // The picture's file cannot be written (a folder holds its name): the caller hears of it once
  // the call has returned, and nothing is queued.
  std::filesystem::create_directories(uploader->imagePathForIndex(5));
  // The folder at index 5's path makes the write fail; the call still returns the index, and the
  // failure arrives later with the write-failed code.
  EXPECT_EQ(uploader->uploadImage(fileUploaderPicture(5), 0, "", rec), 5);
  EXPECT_TRUE(uploader->uploadList().empty());
  EXPECT_TRUE(rec->events.empty());
  ASSERT_TRUE(pump([&] { return !rec->events.empty(); }));
  ASSERT_EQ(rec->events.size(), 1u);
  EXPECT_EQ(rec->events[0].kind, "fail");
  EXPECT_EQ(rec->events[0].index, 5);
  ASSERT_TRUE(rec->events[0].error);
  EXPECT_EQ(rec->events[0].error->code, SNSFileUploader::kWriteFailedCode);

  // No network when the upload would start: failure without an error, nothing sent.
  rec->events.clear();
  // The network is checked when the upload would start, not when it is queued: the call succeeds
  // and the failure comes later.
  platform::Reachability::setNetworkStatus(platform::Reachability::Status::NotReachable);
  EXPECT_EQ(uploader->uploadImage(fileUploaderPicture(6), 0, "", rec), 6);
  EXPECT_TRUE(rec->events.empty());  // told after the call returned
  ASSERT_TRUE(pump([&] { return !rec->events.empty(); }));
  EXPECT_EQ(rec->events[0].kind, "fail");
  // A missing network is reported as a failure with no error at all, unlike write or timeout
  // failures.
  EXPECT_FALSE(rec->events[0].error);
  EXPECT_TRUE(uploader->uploadList().empty());
  EXPECT_FALSE(uploader->watchdogRunning());
  EXPECT_TRUE(uploadServer.uploads().empty());
}

TEST_F(SNSFileUploaderTest, WatchdogFailsATargetWaitingForTicketsAfter40SecondsAndTheNextStarts) {
  // The manual clock replaces real time here, so the 40-second watchdog is driven only by
  // advanceSeconds.
  platform::ManualClockScope clock;
  // A login service with nobody logged in: the tickets never come (the service polls for them).
  SNSLoginService::initServiceWithAppid(1000005, "twynapp", "V1_IPH_TWHM_1.0", "1.0", 2);
  auto uploader = SNSFileUploader::sharedUploader();
  auto rec = std::make_shared<FileUploaderRecorder>();
  const std::string docs = platform::Sandbox::documentsPath();
  std::filesystem::create_directories(docs);
  // Explicit indexes 70 and 71; the files need not exist because no tickets ever arrive and the
  // upload never reads them.
  uploader->uploadImageByPath(docs + "/a.jpg", 1, 70, 0, "", rec);
  uploader->uploadImageByPath(docs + "/b.jpg", 1, 71, 0, "", rec);
  // Draining lets the first target start and ask for tickets, which arms the watchdog.
  platform::RunLoop::main()->drain();  // the first target starts
  EXPECT_TRUE(uploader->watchdogRunning());
  // Half a second short of 40 seconds: the watchdog must not have fired yet.
  clock->advanceSeconds(39.5);
  platform::RunLoop::main()->drain();
  EXPECT_TRUE(rec->events.empty());
  // At exactly 40 seconds the waiting target fails with code -4 and the timeout domain text.
  clock->advanceSeconds(0.5);
  platform::RunLoop::main()->drain();
  ASSERT_EQ(rec->events.size(), 1u);
  EXPECT_EQ(rec->events[0].kind, "fail");
  EXPECT_EQ(rec->events[0].index, 70);
  ASSERT_TRUE(rec->events[0].error);
  EXPECT_EQ(rec->events[0].error->code, -4);
  EXPECT_EQ(rec->events[0].error->domain, "网络超时");
  // The next target asks for tickets again, under a new watchdog.
  ASSERT_EQ(uploader->uploadList().size(), 1u);
  // The second target started and asked for tickets under a freshly armed watchdog, so it gets its
  // own full 40 seconds.
  EXPECT_TRUE(uploader->watchdogRunning());
  clock->advanceSeconds(40);
  platform::RunLoop::main()->drain();
  ASSERT_EQ(rec->events.size(), 2u);
  EXPECT_EQ(rec->events[1].index, 71);
  // With the queue empty after the second failure, the watchdog is not armed again.
  EXPECT_FALSE(uploader->watchdogRunning());
}

TEST_F(SNSFileUploaderTest, ForegroundArmsTheWatchdogWhichOnlyCancelsTheIdleManager) {
  platform::ManualClockScope clock;
  auto uploader = SNSFileUploader::sharedUploader();
  EXPECT_FALSE(uploader->watchdogRunning());
  // Entering the foreground arms the watchdog even with nothing queued.
  platform::NotificationCenter::defaultCenter().postNotificationName(
      platform::Application::kWillEnterForegroundNotification);
  EXPECT_TRUE(uploader->watchdogRunning());
  // After 40 seconds the watchdog fires and stops; the queue stays empty, since there was no
  // target to fail.
  clock->advanceSeconds(40);
  platform::RunLoop::main()->drain();
  EXPECT_FALSE(uploader->watchdogRunning());
  EXPECT_TRUE(uploader->uploadList().empty());
}

TEST_F(SNSFileUploaderTest, DebugEnvironmentPointsUploadsAtTheDebugServer) {
  auto uploader = SNSFileUploader::sharedUploader();
  // Switches the debug flag on and points the photo upload configuration at the debug server.
  uploader->enableDebugEnv();
  EXPECT_EQ(THSetArgDebug::shareSetArg()->currentUploadDevelopment(), 1);
  auto& config = KSUploadConfigManager::sharedInstance().appConfig();
  // The debug setup replaces the port list with the single port 19995, and both IP lists and the
  // photo URL with the debug address.
  EXPECT_EQ(config.photoUploadCfg->uploadPort, std::vector<int>{19995});
  ASSERT_TRUE(config.photoSvrListCfg->optimumIP1);
  ASSERT_EQ(config.photoSvrListCfg->optimumIP1->size(), 1u);
  EXPECT_EQ(config.photoSvrListCfg->optimumIP1->front().ip, SNSFileUploader::kDebugUploadServerAddress);
  ASSERT_TRUE(config.photoSvrListCfg->backupIP2);
  EXPECT_EQ(config.photoSvrListCfg->backupIP2->front().ip, SNSFileUploader::kDebugUploadServerAddress);
  EXPECT_EQ(config.photoSvrListCfg->photoURL1, SNSFileUploader::kDebugUploadServerAddress);
  // The debug flag is not cleared by the fixture's TearDown, so this test resets it itself.
  THSetArgDebug::resetForTesting();
}

TEST_F(SNSFileUploaderTest, ProgressKeepsASlowUploadAliveAndTheWatchdogEndsItOnlyAfter40SilentSeconds) {
  ASSERT_NO_FATAL_FAILURE(startWorldAndLogIn());
  // The request itself waits long for replies: only the uploader's watchdog is at work here.
  KSUploadConfigManager::sharedInstance().setDataTimeout(1000);
  // The server will hold the next data message without answering, so the upload hangs after
  // sending.
  uploadServer.stallNextData(1);
  // The manual clock starts only after login, so the world and tickets used real time.
  platform::ManualClockScope clock;
  auto uploader = SNSFileUploader::sharedUploader();
  auto rec = std::make_shared<FileUploaderRecorder>();
  // The first picture in this fresh uploader gets index 2, and its path is kept to feed progress
  // by hand.
  ASSERT_EQ(uploader->uploadImage(fileUploaderPicture(7), 0, "", rec), 2);
  const std::string path = uploader->imagePathForIndex(2);
  // The data went out and the server holds it without a word.
  ASSERT_TRUE(pump([&] { return uploadServer.stalledCount() == 1; }));
  ASSERT_TRUE(pump([&] { return !rec->events.empty(); }));  // the SDK's first report (offset 0)
  // Progress every 30 seconds keeps the upload going past the watchdog's 40 seconds.
  for (int i = 1; i <= 3; ++i) {
    // Each 30-second step stays below the watchdog's 40 seconds, and the progress report that
    // follows rearms it.
    clock->advanceSeconds(30);
    platform::RunLoop::main()->drain();
    // Progress is reported through the SDK's byte callback, keyed by the file path: 1000 of 10000,
    // then 2000, then 3000.
    uploader->ksUploadRecvTotal(path, i * 1000, 10000);
  }
  // 90 seconds plus 10 makes 100 seconds in total, far past 40, so only the progress reports kept
  // the upload alive.
  clock->advanceSeconds(10);  // 100 seconds after the start
  platform::RunLoop::main()->drain();
  uploader->ksUploadRecvTotal(path, 4000, 10000);
  EXPECT_TRUE(rec->ends().empty());
  ASSERT_FALSE(rec->events.empty());
  EXPECT_EQ(rec->events.back().kind, "progress");
  // 4000 of 10000 bytes gives progress 0.4 to the caller.
  EXPECT_FLOAT_EQ(rec->events.back().progress, 0.4f);
  // Then 40 seconds of silence: the watchdog fails it, and the SDK's late cancel report of the
  // abandoned file is not told a second time.
  clock->advanceSeconds(39);
  platform::RunLoop::main()->drain();
  EXPECT_TRUE(rec->ends().empty());
  // The 40th silent second fires the watchdog, which fails the upload with the uploader's timeout
  // code.
  clock->advanceSeconds(1);
  platform::RunLoop::main()->drain();
  ASSERT_EQ(rec->ends().size(), 1u);
  ASSERT_TRUE(rec->ends()[0].error);
  EXPECT_EQ(rec->ends()[0].error->code, SNSFileUploader::kTimeoutCode);
  // Waits until the SDK has dropped its request, so its late cancel report for the abandoned file
  // has been delivered.
  ASSERT_TRUE(pump([&] { return uploader->uploadManager()->requestCount() == 0; }));
  platform::RunLoop::main()->drain();
  // That late cancel report was filtered out, so the caller still heard exactly one end.
  EXPECT_EQ(rec->ends().size(), 1u);
}

TEST_F(SNSFileUploaderTest, AFileTheSdkAnsweredBeforeTheWatchdogGaveUpLeavesNoStaleCancelFilter) {
  ASSERT_NO_FATAL_FAILURE(startWorldAndLogIn());
  auto uploader = SNSFileUploader::sharedUploader();
  auto first = std::make_shared<FileUploaderRecorder>();
  const int32_t index = uploader->uploadImage(fileUploaderPicture(11), 0, "", first);
  const std::string path = uploader->imagePathForIndex(index);
  std::atomic<bool> answered{false};
  // The log callback runs on the SDK's thread, so the flag it sets is atomic. The finish line
  // marks the moment the SDK answered the file.
  KSUploadConfigManager::setLogDelegate(
      [&](int, const std::string& line) {
        if (line.find("[KSUP] upload finish") != std::string::npos) answered = true;
      },
      3);
  // The data goes out; the SDK answers the file on its own thread, and the watchdog gives up on it
  // before that answer has reached the main loop.
  ASSERT_TRUE(pump([&] {
    // A head with command id 1 at the server means the data has gone out.
    for (const auto& h : uploadServer.heads()) {
      if (h.cmdId == 1) return true;
    }
    return false;
  }));
  // A bounded real-time wait, because the SDK thread answers independently of the main loop, which
  // is not pumped here.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!answered && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(answered);
  // Fires the watchdog's timeout by hand while the SDK's answer is still waiting to reach the main
  // loop.
  uploader->dataInteractTimeOut();
  ASSERT_TRUE(pump([&] { return uploader->uploadManager()->requestCount() == 0; }));
  platform::RunLoop::main()->drain();
  ASSERT_EQ(first->ends().size(), 1u);
  // The caller hears the watchdog's timeout, not the SDK's answer that arrived too late.
  EXPECT_EQ(first->ends()[0].error->code, SNSFileUploader::kTimeoutCode);

  // The same file once more (the uploader removed its own copy when the first upload ended),
  // cancelled in the SDK while it is sent: its caller hears of it.
  EXPECT_FALSE(std::filesystem::exists(path));
  // The uploader deleted its copy when the first upload ended, so the same path is written again
  // by hand.
  ASSERT_TRUE(platform::FileManager::writeAtomically(path, *fileUploaderPicture(11)->jpegData(0.8)));
  // Holds the data so the upload is still being sent when it is cancelled.
  uploadServer.stallNextData(1);
  auto second = std::make_shared<FileUploaderRecorder>();
  uploader->uploadImageByPath(path, 1, 99, 0, "", second);
  ASSERT_TRUE(pump([&] { return uploadServer.stalledCount() == 1; }));
  // Cancels in the SDK itself, not through cancelTarget, so the SDK reports a cancellation for
  // this path.
  uploader->uploadManager()->cancel();
  ASSERT_TRUE(pump([&] { return !second->ends().empty(); }));
  ASSERT_TRUE(second->ends()[0].error);
  // The cancellation reaches the caller. A filter left over from the first upload's timeout on
  // this path would have swallowed it.
  EXPECT_EQ(second->ends()[0].error->code, KSUploadRequest::kErrCancelled);
}

TEST_F(SNSFileUploaderTest, WithoutALoginServiceTheFailureIsToldAfterTheCallReturned) {
  auto uploader = SNSFileUploader::sharedUploader();
  auto rec = std::make_shared<FileUploaderRecorder>();
  // Without a login service the call still hands out index 2, and the caller hears nothing while
  // the call runs.
  EXPECT_EQ(uploader->uploadImage(fileUploaderPicture(8), 0, "", rec), 2);
  EXPECT_TRUE(rec->events.empty());
  // One drain delivers the failure, with no error, and leaves the queue empty and the watchdog
  // stopped.
  platform::RunLoop::main()->drain();
  ASSERT_EQ(rec->events.size(), 1u);
  EXPECT_EQ(rec->events[0].kind, "fail");
  EXPECT_EQ(rec->events[0].index, 2);
  EXPECT_FALSE(rec->events[0].error);
  EXPECT_TRUE(uploader->uploadList().empty());
  EXPECT_FALSE(uploader->watchdogRunning());
}
