// The chat against the devserver on loopback, in process: 10001 logs in to the world; the partner
// (10002) acts through the backend's server-side requests. Texts, pictures and voice clips go out
// through the send command and the upload server; pushes start syncs; refusals, dropped replies
// and the background leave messages failed; deletes reach the server's log.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "KynSDK/RequestMgr/Request.h"
#include "KynSDK/SessionMgr/KynSessionMgr.h"
#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"
#include "SNSLib/Login/SNSLoginService.h"
#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/Request/SNSRequestServicePlugin.h"
#include "SNSLib/Resource/SLResource.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "SNSLib/Resource/SLResourceManagerDelegate.h"
#include "SNSLib/tests/SNSDevWorldLogin.h"
#include "app/chat/favorites/THFavoriteMessageDataBase.h"
#include "app/chat/favorites/THFavoriteMessageService.h"
#include "app/chat/model/THMessageDataBase.h"
#include "app/chat/parser/THImageAttachment.h"
#include "app/chat/parser/THSoundAttachment.h"
#include "app/chat/service/THMessageReceiveHandler.h"
#include "app/chat/service/THMessageReceiveService.h"
#include "app/chat/service/THMessageSendService.h"
#include "app/chat/service/THMessageService.h"
#include "app/chat/tests/ChatTestSupport.h"
#include "app/chat/voice/THMessageSoundDataService.h"
#include "app/shell/push/THNotificationCenter.h"
#include "app/shell/settings/THScore.h"
#include "app/shell/tests/NotificationCenterTestAccess.h"
#include "devserver/HttpResourceServer.h"
#include "devserver/cgi/CgiBackend.h"
#include "devserver/orvo/OrvoLoginServer.h"
#include "devserver/upload/UploadDevServer.h"
#include "devserver/world/DevWorld.h"
#include "platform/data/SqliteDatabase.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/graphics/GraphicsSettings.h"
#include "platform/graphics/Image.h"
#include "platform/testing/ChildTest.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "upload/SNSFileUploader/SNSFileUploader.h"
#include "upload/tests/UploadLoopbackConfig.h"

namespace {

using platform::Value;

std::shared_ptr<platform::Image> chatLoopbackPicture() {
  const int w = 24, h = 16;
  platform::Data pixels(static_cast<size_t>(w * h * 4));
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i * 7) & 0xff);
  for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 0xff;
  return platform::Image::imageWithPixels(w, h, std::move(pixels));
}

// Collects what the resource cache hands a delegate.
class ChatLoopbackFetch : public SLResourceManagerDelegate {
 public:
  bool managerDidResourceLoaded(SLResourceManager&, const std::shared_ptr<SLResource>& resource) override {
    loaded = resource;
    done = true;
    return true;
  }
  bool managerResourceIOErrorWithUrl(SLResourceManager&, const std::string&) override {
    done = true;
    return true;
  }
  std::shared_ptr<SLResource> loaded;
  bool done = false;
};

class ChatLoopbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWiFi);
    platform::Reachability::setWifiBSSID(std::nullopt);
    platform::GraphicsSettings::setBundleDirectory(TWYN_RESOURCES_DIR);
    DevWorld::Options options;
    options.kynHttpPorts = {};
    world = std::make_unique<DevWorld>(options);
    ASSERT_TRUE(world->start());
    backend = std::make_unique<CgiBackend>();
    backend->installIn(*world);
    auto service = snstest::loginServiceForWorld(*world);
    ASSERT_TRUE(snstest::logInWorldTestAccount(*service));
    ASSERT_TRUE(SNSRequestService::setRequestServiceLoaderClassName("KYNLoader"));
    ASSERT_TRUE(resources.start());
    uploadServer.useWorld(*world);
    uploadServer.publishTo(&resources);
    ASSERT_TRUE(uploadServer.start());
    uploadtest::useLoopbackUploadPorts({uploadServer.port()});
    chattest::installChatStore();
    chattest::logInCouple();
    sender = THMessageSendService::sharedService();
    stateObserver = platform::NotificationCenter::defaultCenter().addObserverForName(
        THMessageSendService::kStateChangedNotification, Value(),
        [this](const platform::Notification& n) { changed.push_back(n.object.objectAs<THMessage>()); });
  }
  void TearDown() override {
    stateObserver.reset();
    SNSFileUploader::resetForTesting();
    SNSLoginService::resetForTesting();
    Request::performOnRequestThread([] { KynSessionMgr::instance()->clear(); });
    Request::resetForTesting();
    uploadServer.stop();
    resources.stop();
    world->stop();
    platform::RunLoop::main()->drain();
    platform::GraphicsSettings::resetForTesting();
  }
  bool pump(const std::function<bool()>& done) { return snstest::pumpMainLoop(done); }
  // Lets whatever is under way arrive (a reply, an upload's answer) for a short while.
  void settle() {
    for (int i = 0; i < 60; ++i)
      platform::RunLoop::main()->runUntil([] { return false; }, std::chrono::milliseconds(5));
  }
  // One sync up to a minute from now: its one answer, once what it started has settled.
  std::shared_ptr<THMessageServiceResponse> syncOnce(THMessageService& service) {
    std::shared_ptr<THMessageServiceResponse> got;
    int answers = 0;
    service.loadNewMessagesToDate(platform::Date::now().addingTimeInterval(60), [&](const auto& r) {
      got = r;
      ++answers;
    });
    EXPECT_TRUE(pump([&] { return got != nullptr; }));
    settle();
    EXPECT_EQ(answers, 1);
    return got;
  }
  // Waits until the message has left state 1 (announced).
  bool settled(const std::shared_ptr<THMessage>& m) {
    return pump([&] { return m->state() != kTHMessageStateSending; });
  }
  std::vector<CgiCoupleWorld::Message> serverLog() {
    return backend->withWorld([](CgiCoupleWorld& w) { return w.coupleOf(10001)->messages; });
  }
  // The partner sends through the backend, as its app would.
  CgiReply partnerSends(const std::string& content, const std::string& richval = "") {
    CgiRequest request;
    request.cgi = THMessageSendService::kSendCgi;
    request.method = "POST";
    request.uin = 10002;
    request.params = {
        {"type", "1"}, {"content", content}, {"localid", "P-" + content}, {"luin", "10001"}, {"richval", richval}};
    return backend->act(request);
  }
  // The last push the backend sent, through the app's push entry.
  void deliverLastPush() {
    auto sent = backend->sentPushes();
    ASSERT_FALSE(sent.empty());
    CgiCoupleWorld::OutgoingPush push{sent.back().to, sent.back().type, sent.back().alert, sent.back().data};
    THNotificationCenterTestAccess::pushArrived(
        *THNotificationCenter::defaultCenter(),
        CgiBackend::pushMessage(push, static_cast<int64_t>(platform::Clock::wallTime())));
  }
  std::shared_ptr<THMessage> textMessage(const std::string& content) {
    auto m = THMessageDataBase::sharedDataBase()->newMessage();
    m->setType(kTHMessageTypeNormal);
    m->setContent(content);
    return m;
  }

  // A message of the loopback picture, not sent yet.
  std::shared_ptr<THMessage> pictureMessage() {
    auto message = textMessage("");
    auto attachment = THMessageDataBase::sharedDataBase()->newAttachment();
    attachment->setType(kTHAttachmentPicture);
    auto picture = std::make_shared<THImageAttachment>();
    picture->image = chatLoopbackPicture();
    attachment->parsedAttachment = picture;
    message->setAttachment(attachment);
    return message;
  }

  std::unique_ptr<DevWorld> world;
  std::unique_ptr<CgiBackend> backend;
  HttpResourceServer resources;
  UploadDevServer uploadServer;
  std::shared_ptr<THMessageSendService> sender;
  std::vector<std::shared_ptr<THMessage>> changed;
  platform::NotificationCenter::ObserverToken stateObserver;
};

TEST_F(ChatLoopbackTest, TextGoesOutInWireFormWithIndexesInOrder) {
  auto first = textMessage("你好[微笑]😄");
  sender->sendMessage(first);
  EXPECT_EQ(first->state(), kTHMessageStateSending);
  EXPECT_EQ(first->uin(), "10001");
  ASSERT_TRUE(settled(first));
  EXPECT_EQ(first->state(), kTHMessageStateSent);
  EXPECT_EQ(first->content(), "你好[em]e100[/em][em]e8001[/em]");
  auto log = serverLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, "你好[em]e100[/em][em]e8001[/em]");
  EXPECT_EQ(log[0].localId, first->clientIdentifier());
  EXPECT_EQ(first->identifier(), std::to_string(log[0].id));
  EXPECT_EQ(first->date()->timeIntervalSince1970(), static_cast<double>(log[0].time));
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0], first);
  EXPECT_TRUE(sender->requests().empty());

  // The next message carries the next index; the first one's request is gone.
  auto second = textMessage("再见");
  sender->sendMessage(second);
  ASSERT_EQ(sender->requests().size(), 1u);
  EXPECT_EQ(sender->requests()[0]->index, 1);
  ASSERT_TRUE(settled(second));
  EXPECT_EQ(second->state(), kTHMessageStateSent);
  // The couple's score from the reply is kept for the screens.
  auto score = std::dynamic_pointer_cast<THScore>(
      THDataCenter::defaultDataCenter()->dataModelForKey(THDataCenter::kScoreDataModelKey));
  ASSERT_NE(score, nullptr);
  EXPECT_EQ(score->totalScore, 2);
  // The partner's unread count on the main page follows.
  EXPECT_EQ(backend->withWorld([](CgiCoupleWorld& w) { return w.coupleOf(10002)->unreadMessages[10002]; }), 2);
}

TEST_F(ChatLoopbackTest, RefusedAndDroppedSendsFailAndResendWithTheNextIndex) {
  backend->withWorld([](CgiCoupleWorld& w) { w.chatRefusalsNext = 1; });
  auto refused = textMessage("one");
  sender->sendMessage(refused);
  ASSERT_TRUE(settled(refused));
  EXPECT_EQ(refused->state(), kTHMessageStateFailed);
  EXPECT_TRUE(serverLog().empty());
  EXPECT_EQ(THDataCenter::defaultDataCenter()->dataModelForKey(THDataCenter::kScoreDataModelKey), nullptr);

  ASSERT_TRUE(sender->resendMessage(refused));
  ASSERT_EQ(sender->requests().size(), 1u);
  EXPECT_EQ(sender->requests()[0]->index, 1);
  ASSERT_TRUE(settled(refused));
  EXPECT_EQ(refused->state(), kTHMessageStateSent);
  EXPECT_EQ(serverLog().size(), 1u);

  // A sent message is not resent: an alert says why.
  EXPECT_FALSE(sender->resendMessage(refused));
  ASSERT_FALSE(platform::AlertView::visibleAlerts().empty());
  EXPECT_EQ(platform::AlertView::visibleAlerts().back()->message(), THMessageSendService::kNotFailedText);

  // A reply that never comes back: the transfer fails.
  world->kynServer()->misbehaveOn("twyn.cgireq.chat", KynDevMisbehaviour::of(KynDevMisbehaviour::Kind::CloseReset));
  auto dropped = textMessage("two");
  sender->sendMessage(dropped);
  ASSERT_TRUE(settled(dropped));
  EXPECT_EQ(dropped->state(), kTHMessageStateFailed);
}

// The server kept the message, but its answer never reached an app that then ended: the message
// left sending in the store shows failed, and sending it again is kept once by the server.
TEST_F(ChatLoopbackTest, AMessageWhoseAnswerWasLostIsResentOnceAndAnAbandonedOneFails) {
  world->kynServer()->heldReplies().hold("twyn.cgireq.chat", 1);
  auto lost = textMessage("到了吗");
  sender->sendMessage(lost);
  THMessageDataBase::sharedDataBase()->save();
  ASSERT_TRUE(pump([&] { return world->kynServer()->heldReplies().held().size() == 1; }));
  ASSERT_EQ(serverLog().size(), 1u);
  const auto clientId = lost->clientIdentifier();

  // The app ends: its requests go with it (the answer never comes), the store keeps the message
  // sending.
  THMessageSendService::resetForTesting();
  sender = THMessageSendService::sharedService();
  world->kynServer()->heldReplies().drop(world->kynServer()->heldReplies().held()[0].id);
  auto another = textMessage("在路上");
  sender->sendMessage(another);
  auto stored = THMessageDataBase::sharedDataBase()->messagesWithState(kTHMessageStateSending);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->size(), 2u);

  // Only the message no request sends fails.
  sender->failAbandonedMessages();
  EXPECT_EQ(lost->state(), kTHMessageStateFailed);
  EXPECT_EQ(another->state(), kTHMessageStateSending);
  ASSERT_TRUE(settled(another));

  ASSERT_TRUE(sender->resendMessage(lost));
  EXPECT_EQ(lost->clientIdentifier(), clientId);
  ASSERT_TRUE(settled(lost));
  EXPECT_EQ(lost->state(), kTHMessageStateSent);
  auto log = serverLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].text, "到了吗");
  EXPECT_EQ(log[1].text, "在路上");
  EXPECT_EQ(lost->identifier(), std::to_string(log[0].id));
}

TEST_F(ChatLoopbackTest, APictureTravelsThroughTheUploadAndResourceServers) {
  auto message = pictureMessage();
  auto attachment = message->attachment();
  auto picture = std::static_pointer_cast<THImageAttachment>(attachment->parsedAttachment);
  sender->sendMessage(message);
  // While it uploads, the picture shows from the cache under its placeholder.
  ASSERT_EQ(sender->requests().size(), 1u);
  EXPECT_EQ(sender->requests()[0]->requestState, THMessageServiceRequest::kUploading);
  ASSERT_TRUE(picture->url.has_value());
  EXPECT_TRUE(SLResourceManager::sharedManager()->cachedDataWithUrl(*picture->url).has_value());
  ASSERT_TRUE(settled(message));
  ASSERT_EQ(message->state(), kTHMessageStateSent);

  const std::string address = attachment->url().value_or("");
  EXPECT_EQ(address.rfind(resources.baseURL(), 0), 0u) << address;
  EXPECT_EQ(picture->url, address + "800");
  auto log = serverLog();
  ASSERT_EQ(log.size(), 1u);
  auto richval = platform::Json::parse(log[0].richval);
  ASSERT_TRUE(richval && richval->isArray());
  EXPECT_EQ(richval->at(0)["type"].string(), "image");
  EXPECT_EQ(richval->at(0)["url"].string(), address);
  EXPECT_EQ(richval->at(0)["lloc"].string().rfind("photo-", 0), 0u);

  // Another device of the couple: nothing cached, the message comes with the sync and its bytes
  // from the resource server.
  THMessageDataBase::sharedDataBase()->deleteMessage(message);
  THMessageDataBase::sharedDataBase()->save();
  SLResourceManager::sharedManager()->removeAllCachedResource();
  std::shared_ptr<THMessageServiceResponse> synced;
  auto service = std::make_shared<THMessageService>();
  service->loadNewMessagesToDate(platform::Date::now().addingTimeInterval(60), [&](const auto& r) { synced = r; });
  ASSERT_TRUE(pump([&] { return synced != nullptr; }));
  ASSERT_EQ(synced->messages.size(), 1u);
  auto arrived = synced->messages[0];
  EXPECT_EQ(arrived->attachmentType(), kTHAttachmentPicture);
  THImageAttachment decoded(*arrived->attachment());
  // The upload server answered the size of the picture it received (24 x 16).
  EXPECT_EQ(decoded.size, (THImageAttachment::Size{24, 16}));
  auto fetch = std::make_shared<ChatLoopbackFetch>();
  SLResourceManager::sharedManager()->requestResourceWithUrl(decoded.url, fetch);
  ASSERT_TRUE(pump([&] { return fetch->done; }));
  ASSERT_NE(fetch->loaded, nullptr);
  auto image = platform::Image::imageWithData(fetch->loaded->data);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->pixelWidth(), 24);
}

TEST_F(ChatLoopbackTest, AVoiceClipTravelsAndComesBackByItsId) {
  const platform::Data clip = platform::dataFromString("#!AMR\n" + std::string(320, '\x3c'));
  auto message = textMessage("");
  auto attachment = THMessageDataBase::sharedDataBase()->newAttachment();
  attachment->setType(kTHAttachmentVoice);
  auto sound = std::make_shared<THSoundAttachment>();
  sound->duration = 2.2;
  attachment->parsedAttachment = sound;
  attachment->setData(clip);
  message->setAttachment(attachment);
  sender->sendMessage(message);
  ASSERT_TRUE(settled(message));
  ASSERT_EQ(message->state(), kTHMessageStateSent);
  const std::string id = sound->identifier.value_or("");
  EXPECT_EQ(id.rfind("voice-", 0), 0u) << id;
  EXPECT_EQ(SLResourceManager::sharedManager()->cachedDataWithUrl(id), clip);
  auto richval = platform::Json::parse(serverLog().at(0).richval);
  ASSERT_TRUE(richval && richval->isArray());
  EXPECT_EQ(richval->at(0)["id"].string(), id);
  EXPECT_EQ(richval->at(0)["duration"].int64Value(), 3);
  EXPECT_EQ(richval->at(0)["audioType"].string(), "amr");

  // The voice server knows where the clip lies; another device fetches it by its id.
  resources.put("/voice/" + id + ".amr", clip);
  backend->withWorld([&](CgiCoupleWorld& w) { w.voiceClips[id] = resources.urlFor("/voice/" + id + ".amr"); });
  SLResourceManager::sharedManager()->removeAllCachedResource();
  std::optional<platform::Data> fetched;
  bool done = false;
  auto voice = std::make_shared<THMessageSoundDataService>();
  voice->getAudioDataWithSoundIdentifier(id, [&](const auto& response) {
    if (response && response->success()) fetched = response->data();
    done = true;
  });
  ASSERT_TRUE(pump([&] { return done; }));
  EXPECT_EQ(fetched, clip);
}

TEST_F(ChatLoopbackTest, AVoiceClipWhoseDecodedFormWasDroppedDuringTheUploadStillGoesOutWithItsId) {
  const platform::Data clip = platform::dataFromString("#!AMR\n" + std::string(320, '\x3c'));
  auto message = textMessage("");
  auto attachment = THMessageDataBase::sharedDataBase()->newAttachment();
  attachment->setType(kTHAttachmentVoice);
  auto sound = std::make_shared<THSoundAttachment>();
  sound->duration = 1.5;
  attachment->parsedAttachment = sound;
  attachment->setData(clip);
  message->setAttachment(attachment);
  sender->sendMessage(message);
  // As an attachment read back from the store meanwhile: only its stored description is left.
  attachment->parsedAttachment.reset();
  ASSERT_TRUE(settled(message));
  ASSERT_EQ(message->state(), kTHMessageStateSent);
  auto richval = platform::Json::parse(serverLog().at(0).richval);
  ASSERT_TRUE(richval && richval->isArray() && richval->size() == 1u) << serverLog().at(0).richval;
  EXPECT_EQ(richval->at(0)["id"].string().rfind("voice-", 0), 0u);
  EXPECT_EQ(richval->at(0)["duration"].int64Value(), 2);
}

TEST_F(ChatLoopbackTest, FilesThatCannotGoOutFailAtOnce) {
  // A picture that does not decode, and a voice attachment without its clip.
  auto picture = textMessage("");
  auto a = THMessageDataBase::sharedDataBase()->newAttachment();
  a->setType(kTHAttachmentPicture);
  picture->setAttachment(a);
  sender->sendMessage(picture);
  EXPECT_EQ(picture->state(), kTHMessageStateFailed);
  auto voice = textMessage("");
  auto b = THMessageDataBase::sharedDataBase()->newAttachment();
  b->setType(kTHAttachmentVoice);
  voice->setAttachment(b);
  sender->sendMessage(voice);
  EXPECT_EQ(voice->state(), kTHMessageStateFailed);
  EXPECT_EQ(changed.size(), 2u);
  EXPECT_TRUE(sender->requests().empty());
  // Neither can be resent: the alerts say why.
  EXPECT_FALSE(sender->resendMessage(picture));
  EXPECT_EQ(platform::AlertView::visibleAlerts().back()->message(), THMessageSendService::kNoPictureText);
}

TEST_F(ChatLoopbackTest, TheBackgroundDuringAnUploadFailsItAndTheLateResultIsIgnored) {
  auto message = pictureMessage();
  sender->sendMessage(message);
  platform::NotificationCenter::defaultCenter().postNotificationName(
      platform::Application::kDidEnterBackgroundNotification);
  EXPECT_EQ(message->state(), kTHMessageStateFailed);
  EXPECT_TRUE(sender->requests().empty());
  ASSERT_TRUE(pump([&] {
    for (const auto& u : uploadServer.uploads()) {
      if (u.complete) return true;
    }
    return false;
  }));
  settle();  // the upload's answer comes and goes
  EXPECT_EQ(message->state(), kTHMessageStateFailed);
  EXPECT_EQ(backend->requestCount(THMessageSendService::kSendCgi), 0u);
  EXPECT_TRUE(changed.empty());
}

TEST_F(ChatLoopbackTest, APartnersPushMovesTheCountersAndStartsASync) {
  // A message from long ago: only a first sync from 0 brings it.
  backend->withWorld([](CgiCoupleWorld& w) {
    CgiCoupleWorld::Message old;
    old.id = w.nextId++;
    old.from = 10002;
    old.text = "很久以前";
    old.time = 1000;
    w.coupleOf(10001)->messages.push_back(old);
  });
  ASSERT_EQ(partnerSends("在吗").json["code"].int64Value(), 0);
  std::vector<std::vector<std::shared_ptr<THMessage>>> received;
  struct Delegate : THMessageReceiveServiceDelegate {
    std::vector<std::vector<std::shared_ptr<THMessage>>>* into = nullptr;
    void serviceReceviceMessages(THMessageReceiveService&, const std::vector<std::shared_ptr<THMessage>>& m) override {
      into->push_back(m);
    }
  };
  auto delegate = std::make_shared<Delegate>();
  delegate->into = &received;
  THMessageReceiveService receiver;
  receiver.delegate = delegate;
  int numChanged = 0;
  auto counter = platform::NotificationCenter::defaultCenter().addObserverForName(
      THMessageService::kReceivedNumChangedNotification, Value(), [&](const platform::Notification&) { ++numChanged; });

  deliverLastPush();
  auto home = THDataCenter::defaultDataCenter()->homeInfo();
  EXPECT_EQ(home->unreadMessageNum, 1);
  EXPECT_EQ(numChanged, 2);  // the counters, then the push
  ASSERT_TRUE(pump([&] { return !received.empty(); }));
  ASSERT_EQ(received[0].size(), 2u);
  EXPECT_EQ(received[0][0]->content(), "很久以前");
  EXPECT_EQ(received[0][1]->content(), "在吗");
  EXPECT_FALSE(received[0][1]->isOwnerMessage);
  EXPECT_EQ(home->unreadMessageNum, 0);  // the sync read them
  EXPECT_EQ(backend->withWorld([](CgiCoupleWorld& w) { return w.coupleOf(10001)->unreadMessages[10001]; }), 0);
  EXPECT_TRUE(SNSUserDefaultsUtil::dateValueForKey(*THMessageService::syncTimeKey()).has_value());
}

TEST_F(ChatLoopbackTest, ADeleteRemovesTheServersCopy) {
  auto m = textMessage("删掉我");
  sender->sendMessage(m);
  ASSERT_TRUE(settled(m));
  ASSERT_EQ(serverLog().size(), 1u);
  std::shared_ptr<THMessageServiceResponse> got;
  auto service = std::make_shared<THMessageService>();
  service->removeMessageWithMessage(m, [&](const auto& r) { got = r; });
  ASSERT_TRUE(pump([&] { return got != nullptr; }));
  EXPECT_EQ(got->code(), 0);
  EXPECT_EQ(got->totalMessageNum, 0);
  EXPECT_TRUE(serverLog().empty());
}

TEST_F(ChatLoopbackTest, SyncDatesWindowsAndHistory) {
  auto db = THMessageDataBase::sharedDataBase();
  auto service = std::make_shared<THMessageService>();
  auto sync = [&] {
    std::shared_ptr<THMessageServiceResponse> got;
    service->loadNewMessagesToDate(platform::Date::now().addingTimeInterval(60), [&](const auto& r) { got = r; });
    EXPECT_TRUE(pump([&] { return got != nullptr; }));
    return got;
  };
  // Nothing new: the reply's "newnextts" does not move the sync time.
  auto empty = sync();
  EXPECT_EQ(empty->code(), 0);
  EXPECT_TRUE(empty->messages.empty());
  EXPECT_FALSE(SNSUserDefaultsUtil::dateValueForKey(*THMessageService::syncTimeKey()).has_value());

  // The newest stored message is at 12:00:00; one dated 11:59:30 arrives at 12:00:01.
  const double noon = 1767268800;  // 2026-01-01 12:00:00 UTC
  chattest::storedMessage(noon, "LOCAL-NOON");
  db->save();
  backend->withWorld([&](CgiCoupleWorld& w) {
    CgiCoupleWorld::Message late;
    late.id = w.nextId++;
    late.from = 10002;
    late.text = "晚到";
    late.time = static_cast<int64_t>(noon - 30);
    w.coupleOf(10001)->messages.push_back(late);
  });
  auto moved = sync();
  ASSERT_EQ(moved->messages.size(), 1u);
  EXPECT_EQ(moved->messages[0]->date()->timeIntervalSince1970(), noon + 1);
  auto stored = SNSUserDefaultsUtil::dateValueForKey(*THMessageService::syncTimeKey());
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->timeIntervalSince1970(), noon - 30);

  // Twenty stored before the date answer at once, without a request.
  for (int i = 0; i < 20; ++i) chattest::storedMessage(1000 + i);
  const size_t asked = backend->requestCount(THMessageService::kGetCgi);
  std::shared_ptr<THMessageServiceResponse> page;
  service->messagesBeforeDate(platform::Date(2000), 20, [&](const auto& r) { page = r; });
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->messages.size(), 20u);
  EXPECT_EQ(page->messages[0]->date()->timeIntervalSince1970(), 1019);
  // More than the store holds: the server's history, then the store again.
  backend->withWorld([&](CgiCoupleWorld& w) {
    for (int i = 0; i < 3; ++i) {
      CgiCoupleWorld::Message old;
      old.id = w.nextId++;
      old.from = 10002;
      old.text = "old" + std::to_string(i);
      old.time = 500 + i;
      w.coupleOf(10001)->messages.push_back(old);
    }
  });
  page.reset();
  service->messagesBeforeDate(platform::Date(2000), 25, [&](const auto& r) { page = r; });
  ASSERT_TRUE(pump([&] { return page != nullptr; }));
  EXPECT_EQ(page->code(), 0);
  EXPECT_EQ(page->messages.size(), 23u);
  EXPECT_EQ(backend->requestCount(THMessageService::kGetCgi), asked + 1);
}

TEST_F(ChatLoopbackTest, AFailedSyncKeepsTheUnreadCount) {
  auto home = THDataCenter::defaultDataCenter()->homeInfo();
  home->unreadMessageNum = 4;
  int numChanged = 0;
  std::vector<Value> arrivals;
  auto& center = platform::NotificationCenter::defaultCenter();
  auto counter = center.addObserverForName(THMessageService::kReceivedNumChangedNotification, Value(),
                                           [&](const platform::Notification&) { ++numChanged; });
  auto loaded = center.addObserverForName(THMessageService::kNewMessageReceivedNotification, Value(),
                                          [&](const platform::Notification& n) { arrivals.push_back(n.object); });
  world->kynServer()->misbehaveOn("twyn.cgireq.chat", KynDevMisbehaviour::of(KynDevMisbehaviour::Kind::CloseReset));
  std::shared_ptr<THMessageServiceResponse> got;
  auto service = std::make_shared<THMessageService>();
  service->loadNewMessagesToDate(platform::Date::now(), [&](const auto& r) { got = r; });
  ASSERT_TRUE(pump([&] { return got != nullptr; }));
  EXPECT_EQ(got->code(), THMessageService::kTransferFailedCode);
  EXPECT_EQ(home->unreadMessageNum, 4);
  EXPECT_EQ(numChanged, 0);
  ASSERT_EQ(arrivals.size(), 1u);
  EXPECT_TRUE(arrivals[0].isNull());

  // Without the couple's key nothing is sent and the block never runs.
  home->houseKey.reset();
  bool called = false;
  const size_t asked = backend->requestCount(THMessageService::kGetCgi);
  service->loadNewMessagesToDate(platform::Date::now(), [&](const auto&) { called = true; });
  settle();
  EXPECT_FALSE(called);
  EXPECT_EQ(backend->requestCount(THMessageService::kGetCgi), asked);
}

// --- Sync windows, refused requests, resends after a refusal, another account's late answers

// A message in the server's log at a whole second, as the app of `from` sent it.
void chatServerMessage(CgiBackend& backend, uint64_t from, const std::string& text, int64_t time,
                       const std::string& localId = "") {
  backend.withWorld([&](CgiCoupleWorld& w) {
    CgiCoupleWorld::Message m;
    m.id = w.nextId++;
    m.from = from;
    m.text = text;
    m.time = time;
    m.localId = localId;
    w.coupleOf(10001)->messages.push_back(m);
  });
}

std::set<std::string> chatStoredContents() {
  std::set<std::string> out;
  for (const auto& m : THMessageDataBase::sharedDataBase()->allMessages().value_or(THMessageDataBase::Messages{}))
    out.insert(m->content().value_or(""));
  return out;
}

// One's own 49 messages fill the server's window of 50 behind a partner's message already read:
// the sync goes past them (the mark moves even when a window brings nothing new) and the
// partner's next message arrives in the same sync.
TEST_F(ChatLoopbackTest, ASyncGoesPastAWindowOfKnownMessages) {
  const int64_t t0 = 1767268800;
  auto service = std::make_shared<THMessageService>();
  auto sync = [&] { return syncOnce(*service); };
  chatServerMessage(*backend, 10002, "B1", t0);
  ASSERT_EQ(sync()->messages.size(), 1u);
  for (int i = 0; i < 49; ++i) {
    const std::string localId = "A-" + std::to_string(i);
    chatServerMessage(*backend, 10001, "A" + std::to_string(i), t0 + 1 + i, localId);
    auto own = chattest::storedMessage(static_cast<double>(t0 + 1 + i), "", localId);
    own->setUin("10001");
  }
  THMessageDataBase::sharedDataBase()->save();
  chatServerMessage(*backend, 10002, "B2", t0 + 50);
  THDataCenter::defaultDataCenter()->homeInfo()->unreadMessageNum = 1;
  auto got = sync();
  ASSERT_EQ(got->code(), 0);
  ASSERT_EQ(got->messages.size(), 1u);
  EXPECT_EQ(got->messages[0]->content(), "B2");
  EXPECT_EQ(SNSUserDefaultsUtil::dateValueForKey(*THMessageService::syncTimeKey())->timeIntervalSince1970(), t0 + 50);
  EXPECT_EQ(THDataCenter::defaultDataCenter()->homeInfo()->unreadMessageNum, 0);
}

// Sixty messages while the app was away: one sync asks for every window until it has caught up,
// answers its caller once with all of them, and only then clears the unread count.
TEST_F(ChatLoopbackTest, OneSyncBringsEveryWindowAndClearsTheUnreadCountOnceCaughtUp) {
  const int64_t t0 = 1767268800;
  for (int i = 0; i < 60; ++i) chatServerMessage(*backend, 10002, "P" + std::to_string(i), t0 + i);
  auto home = THDataCenter::defaultDataCenter()->homeInfo();
  home->unreadMessageNum = 60;
  std::vector<int> unreadWhenAnnounced;
  auto counter = platform::NotificationCenter::defaultCenter().addObserverForName(
      THMessageService::kReceivedNumChangedNotification, Value(),
      [&](const platform::Notification&) { unreadWhenAnnounced.push_back(home->unreadMessageNum); });
  auto service = std::make_shared<THMessageService>();
  std::shared_ptr<THMessageServiceResponse> got;
  int answers = 0;
  service->loadNewMessagesToDate(platform::Date::now().addingTimeInterval(60), [&](const auto& r) {
    got = r;
    ++answers;
    // The count is still there while windows are being fetched.
    EXPECT_EQ(home->unreadMessageNum, 60);
  });
  ASSERT_TRUE(pump([&] { return got != nullptr; }));
  settle();
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(got->messages.size(), 60u);
  EXPECT_EQ(chatStoredContents().size(), 60u);
  EXPECT_EQ(home->unreadMessageNum, 0);
  EXPECT_EQ(unreadWhenAnnounced, std::vector<int>{0});
}

// Sixty messages in two windows, and the store refuses every commit of the sync (a full disk):
// the mark stays where it was, so once what the failed saves left in memory is gone (the app ended)
// the next sync brings all sixty again. A mark moved past windows that were never stored would
// start the next sync after them, and they would be lost from this device for good.
TEST_F(ChatLoopbackTest, ASyncWhoseSavesFailLeavesItsMarkAndTheNextSyncBringsItsMessages) {
  const int64_t t0 = 1767268800;
  for (int i = 0; i < 60; ++i) chatServerMessage(*backend, 10002, "P" + std::to_string(i), t0 + i);
  auto service = std::make_shared<THMessageService>();
  const auto key = *THMessageService::syncTimeKey();
  struct AllowCommits {
    ~AllowCommits() { platform::SqliteDatabase::setCommitRefusalForTesting(nullptr); }
  } allow;
  int refused = 0;
  platform::SqliteDatabase::setCommitRefusalForTesting([&] {
    ++refused;
    return true;
  });
  auto failed = syncOnce(*service);
  ASSERT_GT(refused, 0);
  platform::SqliteDatabase::setCommitRefusalForTesting(nullptr);
  EXPECT_FALSE(SNSUserDefaultsUtil::dateValueForKey(key).has_value());
  // The caller still hears of what came (it is shown), but the sync has not caught up.
  EXPECT_FALSE(failed->messages.empty());
  SNSCoreData::sharedCoreData()->context()->rollback();
  ASSERT_TRUE(chatStoredContents().empty());

  auto again = syncOnce(*service);
  EXPECT_EQ(again->code(), 0);
  EXPECT_EQ(again->messages.size(), 60u);
  EXPECT_EQ(chatStoredContents().size(), 60u);
  EXPECT_EQ(SNSUserDefaultsUtil::dateValueForKey(key)->timeIntervalSince1970(), t0 + 59);
}

// 130 messages in three windows, and the store refuses the commit of the second window only (a
// disk full for a moment): the mark stays at the end of the first window, the rounds stop, and
// the next sync brings the rest. Whether the failed window's messages stayed in memory or the app
// ended meanwhile, every message is stored once and the caller hears of each one once.
TEST_F(ChatLoopbackTest, ASaveFailingInTheMiddleOfASyncKeepsTheMarkAtTheLastStoredWindow) {
  const int64_t t0 = 1767268800;
  constexpr int kCount = 130;
  for (int i = 0; i < kCount; ++i) chatServerMessage(*backend, 10002, "P" + std::to_string(i), t0 + i);
  const auto key = *THMessageService::syncTimeKey();
  struct AllowCommits {
    ~AllowCommits() { platform::SqliteDatabase::setCommitRefusalForTesting(nullptr); }
  } allow;
  for (const bool appEnded : {false, true}) {
    SCOPED_TRACE(appEnded ? "the app ended after the failed sync" : "the failed window stayed in memory");
    for (const auto& m : THMessageDataBase::sharedDataBase()->allMessages().value_or(THMessageDataBase::Messages{}))
      THMessageDataBase::sharedDataBase()->deleteMessage(m);
    ASSERT_TRUE(THMessageDataBase::sharedDataBase()->save());
    SNSUserDefaultsUtil::removeObjectForKey(key);
    auto service = std::make_shared<THMessageService>();
    int commits = 0;
    platform::SqliteDatabase::setCommitRefusalForTesting([&] { return ++commits == 2; });
    auto failed = syncOnce(*service);
    platform::SqliteDatabase::setCommitRefusalForTesting(nullptr);
    ASSERT_GE(commits, 2);
    ASSERT_TRUE(SNSUserDefaultsUtil::dateValueForKey(key).has_value());
    EXPECT_EQ(SNSUserDefaultsUtil::dateValueForKey(key)->timeIntervalSince1970(), t0 + 50);
    std::multiset<std::string> told;
    for (const auto& m : failed->messages) told.insert(m->content().value_or(""));
    if (appEnded) {
      SNSCoreData::sharedCoreData()->context()->rollback();
      told.clear();
      for (const auto& content : chatStoredContents()) told.insert(content);
    }
    // Every later sync, until one brings nothing new.
    for (int round = 0; round < 4; ++round) {
      auto again = syncOnce(*service);
      EXPECT_EQ(again->code(), 0);
      if (again->messages.empty()) break;
      for (const auto& m : again->messages) told.insert(m->content().value_or(""));
    }
    EXPECT_EQ(told.size(), static_cast<size_t>(kCount));
    EXPECT_EQ(std::set<std::string>(told.begin(), told.end()).size(), static_cast<size_t>(kCount));
    EXPECT_EQ(THMessageDataBase::sharedDataBase()->allMessages()->size(), static_cast<size_t>(kCount));
    EXPECT_EQ(SNSUserDefaultsUtil::dateValueForKey(key)->timeIntervalSince1970(), t0 + kCount - 1);
  }
}

// A push starts a second sync while the first is still fetching its windows, and the user sends a
// message meanwhile: every message is stored once (the own one too, sent), the two syncs and the
// next one tell of each message at most once between them, and the mark ends at the last second.
TEST_F(ChatLoopbackTest, ASecondSyncAndAnOwnMessageDuringASyncStoreEachMessageOnce) {
  const int64_t t0 = 1767268800;
  constexpr int kCount = 130;
  for (int i = 0; i < kCount; ++i) chatServerMessage(*backend, 10002, "P" + std::to_string(i), t0 + i);
  auto service = std::make_shared<THMessageService>();
  std::multiset<std::string> told;
  int answers = 0;
  auto take = [&](const std::shared_ptr<THMessageServiceResponse>& r) {
    ++answers;
    for (const auto& m : r->messages) told.insert(m->content().value_or(""));
  };
  service->loadNewMessagesToDate(platform::Date::now().addingTimeInterval(60), take);
  auto own = textMessage("mine");
  sender->sendMessage(own);
  service->loadNewMessagesToDate(platform::Date::now().addingTimeInterval(60), take);
  ASSERT_TRUE(pump([&] { return answers == 2; }));
  ASSERT_TRUE(settled(own));
  settle();
  for (int round = 0; round < 3; ++round) {
    auto again = syncOnce(*service);
    if (again->messages.empty()) break;
    for (const auto& m : again->messages) told.insert(m->content().value_or(""));
  }
  EXPECT_EQ(own->state(), kTHMessageStateSent);
  const auto all = THMessageDataBase::sharedDataBase()->allMessages().value_or(THMessageDataBase::Messages{});
  std::multiset<std::string> rows;
  for (const auto& m : all) rows.insert(m->content().value_or(""));
  EXPECT_EQ(rows.size(), static_cast<size_t>(kCount + 1));
  EXPECT_EQ(rows.count("mine"), 1u);
  EXPECT_EQ(std::set<std::string>(rows.begin(), rows.end()).size(), static_cast<size_t>(kCount + 1));
  for (const auto& content : told) EXPECT_EQ(told.count(content), 1u) << content << " told more than once";
  EXPECT_GE(told.size(), static_cast<size_t>(kCount));
  const auto mark = SNSUserDefaultsUtil::dateValueForKey(*THMessageService::syncTimeKey());
  ASSERT_TRUE(mark);
  EXPECT_GE(mark->timeIntervalSince1970(), t0 + kCount - 1);
}

// Sixty of the partner's messages in one server second, more than a window: the sync takes the
// whole second and catches up (the unread count cleared), syncs after it bring nothing again, and
// a message five seconds later still arrives.
TEST_F(ChatLoopbackTest, ASecondFullerThanAWindowDoesNotStopTheSync) {
  const double second = std::floor(platform::Clock::wallTime());
  platform::ManualClockScope clock(second + 0.25);
  for (int i = 0; i < 60; ++i) ASSERT_EQ(partnerSends("P" + std::to_string(i)).json["code"].int64Value(), 0);
  deliverLastPush();
  auto home = THDataCenter::defaultDataCenter()->homeInfo();
  EXPECT_EQ(home->unreadMessageNum, 60);
  auto service = std::make_shared<THMessageService>();
  auto sync = [&] { return syncOnce(*service); };
  auto mark = [] {
    return SNSUserDefaultsUtil::dateValueForKey(*THMessageService::syncTimeKey()).value_or(platform::Date(0));
  };
  for (size_t round = 0; round < 3; ++round) {
    auto got = sync();
    ASSERT_EQ(got->code(), 0);
    EXPECT_EQ(got->messages.size(), round == 0 ? 60u : 0u) << round;
    EXPECT_EQ(home->unreadMessageNum, 0) << round;
    EXPECT_EQ(mark().timeIntervalSince1970(), second) << round;
  }
  EXPECT_EQ(chatStoredContents().size(), 60u);

  clock.clock().setWallTime(second + 5.25);
  ASSERT_EQ(partnerSends("later").json["code"].int64Value(), 0);
  deliverLastPush();
  EXPECT_EQ(home->unreadMessageNum, 1);
  auto got = sync();
  ASSERT_EQ(got->code(), 0);
  ASSERT_EQ(got->messages.size(), 1u);
  EXPECT_EQ(got->messages[0]->content(), "later");
  EXPECT_EQ(chatStoredContents().size(), 61u);
  EXPECT_EQ(home->unreadMessageNum, 0);
  EXPECT_EQ(backend->withWorld([](CgiCoupleWorld& w) { return w.coupleOf(10001)->unreadMessages[10001]; }), 0);
  EXPECT_EQ(mark().timeIntervalSince1970(), second + 5);
}

// A picture's upload answered, then the app ended before the send's answer: the store holds the
// uploaded address, and sending the message again does not upload the picture a second time.
TEST_F(ChatLoopbackTest, APictureUploadedBeforeTheAppEndedIsResentFromItsStoredAddress) {
  world->kynServer()->heldReplies().hold("twyn.cgireq.chat", 1);
  {
    auto message = pictureMessage();
    sender->sendMessage(message);
    THMessageDataBase::sharedDataBase()->save();
    ASSERT_TRUE(pump([&] { return world->kynServer()->heldReplies().held().size() == 1; }));
  }
  ASSERT_EQ(uploadServer.uploads().size(), 1u);
  ASSERT_EQ(serverLog().size(), 1u);
  const std::string sentRichval = serverLog()[0].richval;

  // The app ends: the service and every object of the store go; the store is opened again.
  THMessageSendService::resetForTesting();
  world->kynServer()->heldReplies().drop(world->kynServer()->heldReplies().held()[0].id);
  changed.clear();
  chattest::installChatStore();
  sender = THMessageSendService::sharedService();
  auto sending = THMessageDataBase::sharedDataBase()->messagesWithState(kTHMessageStateSending);
  ASSERT_TRUE(sending && sending->size() == 1u);
  auto message = (*sending)[0];
  ASSERT_NE(message->attachment(), nullptr);
  const std::string address = message->attachment()->url().value_or("");
  EXPECT_EQ(address.rfind(resources.baseURL(), 0), 0u) << address;
  EXPECT_EQ(message->attachment()->paramString(), sentRichval);

  sender->failAbandonedMessages();
  ASSERT_EQ(message->state(), kTHMessageStateFailed);
  ASSERT_TRUE(sender->resendMessage(message)) << platform::AlertView::visibleAlerts().back()->message();
  ASSERT_TRUE(settled(message));
  EXPECT_EQ(message->state(), kTHMessageStateSent);
  EXPECT_EQ(uploadServer.uploads().size(), 1u);
  auto log = serverLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].richval, sentRichval);
  EXPECT_EQ(message->identifier(), std::to_string(log[0].id));
}

// A refusing plug-in stands for any request the request service will not send.
class ChatLoopbackVeto : public SNSRequestServicePlugin {
 public:
  std::optional<bool> serviceShouldSendWithItem(SNSRequestService&, const std::shared_ptr<SNSRequestItem>&) override {
    return false;
  }
};

TEST_F(ChatLoopbackTest, ARequestTheRequestServiceRefusesIsAnsweredAsFailedAtOnce) {
  SNSRequestService::sharedService()->addPlugin(std::make_shared<ChatLoopbackVeto>());
  auto home = THDataCenter::defaultDataCenter()->homeInfo();
  home->unreadMessageNum = 2;
  // The sync, the history and the delete of the message service.
  auto service = std::make_shared<THMessageService>();
  std::vector<int32_t> codes;
  auto record = [&](const std::shared_ptr<THMessageServiceResponse>& r) { codes.push_back(r ? r->code() : 1); };
  service->loadNewMessagesToDate(platform::Date::now(), record);
  service->loadMessagesBeforeDate(platform::Date::now(), 20, record);
  auto stored = chattest::storedMessage(1000, "5");
  service->removeMessageWithMessage(stored, record);
  EXPECT_EQ(codes, (std::vector<int32_t>(3, THMessageService::kTransferFailedCode)));
  EXPECT_EQ(home->unreadMessageNum, 2);
  // The favourites' requests.
  auto favorites = std::make_shared<THFavoriteMessageService>();
  int favoriteFailures = 0;
  auto favored = [&](const auto& r) {
    favoriteFailures += r && r->code() == THFavoriteMessageService::kTransferFailedCode;
  };
  favorites->syncMessagesWithBlock(favored);
  favorites->addMessageToFavoriteWithBlock(stored, favored);
  EXPECT_EQ(favoriteFailures, 2);
  // A text goes failed (resendable) at once, announced.
  auto text = textMessage("不发");
  sender->sendMessage(text);
  EXPECT_EQ(text->state(), kTHMessageStateFailed);
  EXPECT_TRUE(sender->requests().empty());
  ASSERT_FALSE(changed.empty());
  EXPECT_EQ(changed.back(), text);
}

// The server refuses a picture and a voice clip after their uploads: the store hands back
// attachments without their decoded forms, and both are resent from the cached files.
TEST_F(ChatLoopbackTest, APictureAndAVoiceClipRefusedAfterTheirUploadsAreResent) {
  backend->withWorld([](CgiCoupleWorld& w) { w.chatRefusalsNext = 2; });
  auto picture = textMessage("");
  auto pictureAttachment = THMessageDataBase::sharedDataBase()->newAttachment();
  pictureAttachment->setType(kTHAttachmentPicture);
  auto decoded = std::make_shared<THImageAttachment>();
  decoded->image = chatLoopbackPicture();
  pictureAttachment->parsedAttachment = decoded;
  picture->setAttachment(pictureAttachment);
  sender->sendMessage(picture);
  // The decoded form is dropped while the upload runs (the row freed it).
  pictureAttachment->releaseData();
  ASSERT_TRUE(settled(picture));
  ASSERT_EQ(picture->state(), kTHMessageStateFailed);

  auto voice = textMessage("");
  auto voiceAttachment = THMessageDataBase::sharedDataBase()->newAttachment();
  voiceAttachment->setType(kTHAttachmentVoice);
  auto clip = std::make_shared<THSoundAttachment>();
  clip->duration = 2.4;
  voiceAttachment->parsedAttachment = clip;
  voiceAttachment->setData(platform::dataFromString("#!AMR\n" + std::string(320, '\x3c')));
  voice->setAttachment(voiceAttachment);
  sender->sendMessage(voice);
  voiceAttachment->releaseData();
  ASSERT_TRUE(settled(voice));
  ASSERT_EQ(voice->state(), kTHMessageStateFailed);
  EXPECT_TRUE(serverLog().empty());

  ASSERT_TRUE(sender->resendMessage(picture)) << platform::AlertView::visibleAlerts().back()->message();
  ASSERT_TRUE(settled(picture));
  EXPECT_EQ(picture->state(), kTHMessageStateSent);
  ASSERT_TRUE(sender->resendMessage(voice)) << platform::AlertView::visibleAlerts().back()->message();
  ASSERT_TRUE(settled(voice));
  EXPECT_EQ(voice->state(), kTHMessageStateSent);
  EXPECT_EQ(serverLog().size(), 2u);
}

// Answers of a send, a sync and a favourites sync that come after another account signed in, the
// couple changed or another store was opened act on nothing of the new one's: the message stays
// as it was, nothing is announced, stored or marked, and the favourites of now stay.
TEST_F(ChatLoopbackTest, AnswersThatComeForAnotherAccountCoupleOrStoreAreDropped) {
  struct Case {
    const char* name;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"another account",
       [] {
         THAccount::setSource({[] { return true; }, [] { return std::optional<std::string>("20001"); }});
         THDataCenter::defaultDataCenter()->homeInfo()->houseKey = "20001_20002";
       }},
      {"another couple", [] { THDataCenter::defaultDataCenter()->homeInfo()->houseKey = "10001_10003"; }},
      {"another store", [] { ASSERT_TRUE(SNSCoreData::sharedCoreData()->setSQLiteFileName("Twynhome_10001.sqlite")); }},
  };
  auto favourites = THFavoriteMessageDataBase::sharedDataBase();
  backend->withWorld([](CgiCoupleWorld& w) {
    CgiCoupleWorld::Favourite f;
    f.id = w.nextId++;
    f.author = 10002;
    f.content = "服务器的收藏";
    f.time = 1000;
    w.coupleOf(10001)->favourites.push_back(f);
    return 0;
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    chattest::installChatStore();
    chattest::logInCouple();
    favourites->deleteAllMessages();
    favourites->save();
    const std::string late = std::string("晚到的-") + c.name;
    world->kynServer()->heldReplies().hold("twyn.cgireq.chat", 3);
    auto text = textMessage(std::string("旧的-") + c.name);
    sender->sendMessage(text);
    chatServerMessage(*backend, 10002, late, 1767268800);
    auto service = std::make_shared<THMessageService>();
    std::shared_ptr<THMessageServiceResponse> synced;
    service->loadNewMessagesToDate(platform::Date::now().addingTimeInterval(60), [&](const auto& r) { synced = r; });
    auto favouritesService = std::make_shared<THFavoriteMessageService>();
    std::shared_ptr<THFavorMessageServiceResponse> read;
    favouritesService->syncMessagesWithBlock([&](const auto& r) { read = r; });
    ASSERT_TRUE(pump([&] { return world->kynServer()->heldReplies().held().size() == 3; }));
    THMessageDataBase::sharedDataBase()->save();
    c.change();
    // The favourites of the account, couple and store of now.
    favourites->deleteAllMessages();
    auto own = favourites->newFavoriteMessage();
    own->setIdentifier("now");
    own->setContent("现在的收藏");
    favourites->save();
    changed.clear();
    world->kynServer()->heldReplies().releaseAll();
    ASSERT_TRUE(pump([&] { return synced != nullptr && read != nullptr; }));
    settle();
    EXPECT_NE(synced->code(), 0);
    EXPECT_NE(read->code(), 0);
    EXPECT_TRUE(changed.empty());
    EXPECT_TRUE(sender->requests().empty());
    EXPECT_EQ(text->state(), kTHMessageStateSending);
    EXPECT_EQ(chatStoredContents().count(late), 0u);
    EXPECT_FALSE(SNSUserDefaultsUtil::dateValueForKey(*THMessageService::syncTimeKey()));
    auto left = favourites->allFavoriteMessage();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]->identifier(), "now");
    backend->withWorld([](CgiCoupleWorld& w) {
      w.coupleOf(10001)->messages.clear();
      return 0;
    });
  }
}

// --- A sync killed in the middle, and the next run

constexpr const char* kRunsHomeVar = "TWYN_CHAT_RUNS_HOME";
constexpr const char* kRunsOutVar = "TWYN_CHAT_RUNS_OUT";
// The store commit of the sync (1, 2, ...) that the process dies in; 0: it dies as the screen is
// told of the sync's messages.
constexpr const char* kRunsKillAtVar = "TWYN_CHAT_RUNS_KILL_AT";
// Optional: how many messages wait (default 60), a store commit of the sync that is refused as a
// full disk would (1, 2, ...), and a kill that many microseconds after the sync starts instead.
constexpr const char* kRunsMessagesVar = "TWYN_CHAT_RUNS_MESSAGES";
constexpr const char* kRunsRefuseVar = "TWYN_CHAT_RUNS_REFUSE";
constexpr const char* kRunsKillAfterVar = "TWYN_CHAT_RUNS_KILL_AFTER_US";
constexpr int64_t kRunsFirstSecond = 1767268800;
constexpr int kRunsMessages = 60;

int chatRunsNumber(const char* var, int otherwise) {
  const char* value = std::getenv(var);
  return value ? std::atoi(value) : otherwise;
}

// The chat's loopback setting on the home folder that the parent names.
class ChatSyncAcrossRunsChild : public ChatLoopbackTest {
 protected:
  void SetUp() override {
    const char* home = std::getenv(kRunsHomeVar);
    ASSERT_TRUE(home);
    ASSERT_TRUE(platform::Sandbox::setRoot(home));
    ChatLoopbackTest::SetUp();
  }
};

// Run 1: sixty of the partner's messages wait on the server (two windows); the process is killed
// at the chosen instant of the sync.
TEST_F(ChatSyncAcrossRunsChild, DISABLED_SyncAndDie) {
  const char* killAt = std::getenv(kRunsKillAtVar);
  ASSERT_TRUE(killAt);
  const int at = std::atoi(killAt);
  const int count = chatRunsNumber(kRunsMessagesVar, kRunsMessages);
  const int refuse = chatRunsNumber(kRunsRefuseVar, 0);
  const int killAfter = chatRunsNumber(kRunsKillAfterVar, -1);
  for (int i = 0; i < count; ++i)
    chatServerMessage(*backend, 10002, "P" + std::to_string(i), kRunsFirstSecond + i);
  auto commits = std::make_shared<std::atomic<int>>(0);
  if (at > 0 || refuse > 0) {
    platform::SqliteDatabase::setBeforeCommitHookForTesting([commits, at] {
      // The chat's store commits on the main thread.
      if (platform::RunLoop::isMainThread() && ++*commits == at) ::kill(::getpid(), SIGKILL);
    });
  }
  if (refuse > 0) {
    // Asked after the hook above has counted the commit.
    platform::SqliteDatabase::setCommitRefusalForTesting(
        [commits, refuse] { return platform::RunLoop::isMainThread() && commits->load() == refuse; });
  }
  if (killAfter >= 0) {
    std::thread([killAfter] {
      std::this_thread::sleep_for(std::chrono::microseconds(killAfter));
      ::kill(::getpid(), SIGKILL);
    }).detach();
  }
  auto service = std::make_shared<THMessageService>();
  bool told = false;
  service->loadNewMessagesToDate(platform::Date::now().addingTimeInterval(60), [&](const auto& r) {
    told = true;
    if (at == 0 && killAfter < 0 && !r->messages.empty()) ::kill(::getpid(), SIGKILL);
  });
  pump([&] { return told; });
  settle();
  if (killAfter >= 0) {
    // Killed only after the sync ended: wait for it.
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  platform::SqliteDatabase::setBeforeCommitHookForTesting(nullptr);
  FAIL() << "the sync ended without the kill (" << commits->load() << " commits)";
}

// Run 2: the sync mark as seconds (-1 for none), then the contents of the stored messages.
TEST(ChatSyncAcrossRunsReader, DISABLED_ReadStore) {
  const char* home = std::getenv(kRunsHomeVar);
  const char* out = std::getenv(kRunsOutVar);
  ASSERT_TRUE(home && out);
  ASSERT_TRUE(platform::Sandbox::setRoot(home));
  chattest::installChatStore();
  chattest::logInCouple();
  const auto mark = SNSUserDefaultsUtil::dateValueForKey(*THMessageService::syncTimeKey());
  std::ofstream file(out);
  file << (mark ? static_cast<int64_t>(mark->timeIntervalSince1970()) : -1);
  for (const auto& content : chatStoredContents()) file << " " << content;
  file << "\n";
}

// A process killed at each commit of a sync of two windows, and right as the screen is told: the
// next run's mark never lies past a message it did not store (the next sync starts at the mark).
TEST(ChatSyncAcrossRuns, TheMarkOfTheNextRunNeverLiesPastAMessageItDidNotStore) {
  for (int at : {1, 2, 0}) {
    SCOPED_TRACE(at == 0 ? std::string("killed as the screen is told") : "killed at commit " + std::to_string(at));
    const std::string name = std::to_string(at);
    const std::string home = (platform::testing::tempDir() / ("home-" + name)).string();
    const std::string out = (platform::testing::tempDir() / ("stored-" + name + ".txt")).string();
    const std::vector<std::string> env{std::string(kRunsHomeVar) + "=" + home, std::string(kRunsOutVar) + "=" + out,
                                       std::string(kRunsKillAtVar) + "=" + name};
    {
      platform::testing::ChildTest run("ChatSyncAcrossRunsChild.DISABLED_SyncAndDie", env);
      ASSERT_TRUE(run.started());
      const auto status = run.wait();
      ASSERT_TRUE(status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL) << "the first run was not killed";
    }
    platform::testing::ChildTest read("ChatSyncAcrossRunsReader.DISABLED_ReadStore", env);
    ASSERT_TRUE(read.started());
    ASSERT_TRUE(platform::testing::ChildTest::passed(read.wait()));
    std::istringstream line(platform::testing::firstLineOf(out));
    int64_t mark = -2;
    line >> mark;
    ASSERT_GE(mark, -1);
    std::set<std::string> stored;
    for (std::string content; line >> content;) stored.insert(content);
    std::string lost;
    for (int i = 0; i < kRunsMessages; ++i) {
      const std::string content = "P" + std::to_string(i);
      if (kRunsFirstSecond + i < mark && !stored.count(content)) lost += " " + content;
    }
    EXPECT_EQ(lost, "") << "before the mark " << mark << " but not stored";
    if (at == 0) {
      EXPECT_EQ(stored.size(), static_cast<size_t>(kRunsMessages));
    }
  }
}

// Three windows with the second window's commit refused (a full disk), the process killed at each
// commit of such a sync, and at random instants from the sync's start (the mark's own background
// write among them): the next run's mark never lies past a message it did not store.
TEST(ChatSyncAcrossRuns, AFailedSaveAndAKillAnywhereNeverLeaveTheMarkPastAMessageNotStored) {
  constexpr int kCount = 130;
  std::mt19937 random(std::random_device{}());
  std::vector<std::pair<int, int>> runs;  // (kill at commit, kill after microseconds)
  // The sync commits three times: the first window, the refused second, the save after it.
  for (int at = 1; at <= 3; ++at) runs.emplace_back(at, -1);
  for (int i = 0; i < 12; ++i) runs.emplace_back(0, static_cast<int>(random() % 400000));
  int withMark = 0, complete = 0;
  for (const auto& [at, after] : runs) {
    const std::string name = "f" + std::to_string(at) + "-" + std::to_string(after);
    SCOPED_TRACE(after < 0 ? "killed at commit " + std::to_string(at) : "killed " + std::to_string(after) + " us in");
    const std::string home = (platform::testing::tempDir() / ("home-" + name)).string();
    const std::string out = (platform::testing::tempDir() / ("stored-" + name + ".txt")).string();
    const std::vector<std::string> env{std::string(kRunsHomeVar) + "=" + home,
                                       std::string(kRunsOutVar) + "=" + out,
                                       std::string(kRunsKillAtVar) + "=" + std::to_string(at),
                                       std::string(kRunsMessagesVar) + "=" + std::to_string(kCount),
                                       std::string(kRunsRefuseVar) + "=2",
                                       std::string(kRunsKillAfterVar) + "=" + std::to_string(after)};
    {
      platform::testing::ChildTest run("ChatSyncAcrossRunsChild.DISABLED_SyncAndDie", env);
      ASSERT_TRUE(run.started());
      const auto status = run.wait();
      ASSERT_TRUE(status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL) << "the first run was not killed";
    }
    platform::testing::ChildTest read("ChatSyncAcrossRunsReader.DISABLED_ReadStore", env);
    ASSERT_TRUE(read.started());
    ASSERT_TRUE(platform::testing::ChildTest::passed(read.wait()));
    std::istringstream line(platform::testing::firstLineOf(out));
    int64_t mark = -2;
    line >> mark;
    ASSERT_GE(mark, -1);
    if (mark >= 0) ++withMark;
    std::set<std::string> stored;
    for (std::string content; line >> content;) stored.insert(content);
    if (stored.size() >= 100) ++complete;
    std::string lost;
    for (int i = 0; i < kCount; ++i) {
      const std::string content = "P" + std::to_string(i);
      if (kRunsFirstSecond + i < mark && !stored.count(content)) lost += " " + content;
    }
    EXPECT_EQ(lost, "") << "before the mark " << mark << " but not stored";
  }
  // Where the kills landed: before any mark, between, after all was stored.
  std::fprintf(stderr, "%zu runs: %d with a mark, %d with both first windows stored\n", runs.size(), withMark, complete);
}

}  // namespace
