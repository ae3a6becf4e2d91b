// The chat rows against the devserver on loopback: pictures and big emoji through the resource
// cache from the resource server, the poke's picture, and the voice handler playing the
// devserver's clips into the capturing sink with the proximity sensor switching the route.

#include <gtest/gtest.h>

#include <fstream>

#include "SNSLib/Request/SNSURLLoader.h"
#include "app/chat/cells/THContentCellFactories.h"
#include "app/chat/cells/THInteractCellFactories.h"
#include "app/chat/cells/THMessageImageView.h"
#include "app/chat/cells/THMessageListViewCell.h"
#include "app/chat/cells/THSystemMessageView.h"
#include "app/chat/handlers/THMessageCellHandlers.h"
#include "app/chat/parser/THPictureBounds.h"
#include "app/chat/tests/CellTestSupport.h"
#include "app/chat/tests/VoicePlaybackTestSupport.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/tests/OutsidePictures.h"
#include "platform/media/AudioSession.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/UIDevice.h"

namespace {

using platform::IndexPath;
using platform::Rect;
using platform::RunLoop;

platform::Data cellLoopbackFixture(const std::string& name) {
  std::ifstream in(std::string(TWYN_DEVSERVER_FIXTURES) + "/chat/" + name, std::ios::binary);
  return platform::Data(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class CellLoopbackTest : public voicetest::VoiceLoopbackTest {
 protected:
  void SetUp() override {
    VoiceLoopbackTest::SetUp();
    celltest::setUpCouple(1);
    resources.put("/chat/emoji.gif", cellLoopbackFixture("emoji.gif"), "image/gif");
    resources.put("/chat/poke.png", cellLoopbackFixture("poke.png"), "image/png");
    resources.put("/f/abc/p200", cellLoopbackFixture("photo200"), "image/png");
    resources.put("/f/abc/p800", cellLoopbackFixture("photo800"), "image/jpeg");
    resources.put("/chat/broken.gif", platform::Data{'G', 'I', 'F', '8', '9', 'a', 1, 2, 3}, "image/gif");
  }
  std::shared_ptr<platform::View> render(THListCellFactory& factory, const std::shared_ptr<THMessage>& m) {
    auto cell = std::dynamic_pointer_cast<THMessageListViewCell>(
        factory.cellForTableView(table, THListRows{m}, IndexPath::forRow(0, 0)));
    cells.push_back(cell);
    return cell ? cell->msgContentView : nullptr;
  }
  platform::TableView table{Rect(0, 0, 320, 480)};
  std::vector<std::shared_ptr<THMessageListViewCell>> cells;
};

TEST_F(CellLoopbackTest, PicturesAndAnimatedEmojiArriveThroughTheResourceCacheOnce) {
  THImageMessageCellFactory pictures;
  const std::string address = resources.urlFor("/f/abc/p");
  auto m = celltest::message(1, "10002", 2, 0, "", address, R"([{"width":120,"height":80}])");
  auto first = std::dynamic_pointer_cast<THMessageImageView>(render(pictures, m));
  auto second = std::dynamic_pointer_cast<THMessageImageView>(render(pictures, m));
  ASSERT_TRUE(first && second);
  first->setImageUrl(address + "200");  // the same address again asks nothing
  ASSERT_TRUE(pump([&] { return first->imageView->image() && second->imageView->image(); }));
  EXPECT_EQ(served("/f/abc/p200"), 1u);
  EXPECT_TRUE(first->loadingIndicator->isHidden());
  EXPECT_EQ(first->imageView->image()->size(), (platform::Size{120, 80}));
  // The full-size picture (JPEG) behind the same address.
  first->setImageUrl(address + "800");
  EXPECT_EQ(first->imageView->image(), nullptr);
  ASSERT_TRUE(pump([&] { return first->imageView->image() != nullptr; }));
  EXPECT_EQ(first->imageView->image()->size(), (platform::Size{720, 480}));
  EXPECT_EQ(served("/f/abc/p800"), 1u);
  // A reused row asks the disk cache, not the server.
  auto third = std::dynamic_pointer_cast<THMessageImageView>(render(pictures, m));
  EXPECT_NE(third->imageView->image(), nullptr);
  EXPECT_EQ(served("/f/abc/p200"), 1u);

  // The big emoji: every frame, played over the sum of the delays.
  THEmojiMessageCellFactory emoji;
  auto gif = celltest::message(7, "10001", 2, 2, "emoji://send/1,2", resources.urlFor("/chat/emoji.gif"),
                               R"([{"width":64,"height":64,"emojitype":2}])");
  auto animated = std::dynamic_pointer_cast<THMessageImageView>(render(emoji, gif));
  ASSERT_TRUE(pump([&] { return !animated->imageView->animationImages().empty(); }));
  EXPECT_EQ(animated->imageView->animationImages().size(), 3u);
  EXPECT_NEAR(animated->imageView->animationDuration(), 0.6, 1e-9);
  EXPECT_TRUE(animated->imageView->isAnimating());
  EXPECT_TRUE(animated->loadingIndicator->isHidden());
  // Read still, the same file is one picture.
  auto still = celltest::message(7, "10002", 2, 2, "emoji://send/1,2", resources.urlFor("/chat/emoji.gif"),
                                 R"([{"width":64,"height":64,"emojitype":1}])");
  auto oneImage = std::dynamic_pointer_cast<THMessageImageView>(render(emoji, still));
  EXPECT_NE(oneImage->imageView->image(), nullptr);
  EXPECT_TRUE(oneImage->imageView->animationImages().empty());
  EXPECT_EQ(served("/chat/emoji.gif"), 1u);
}

// Replies that bring no picture (past the pixel bound, no picture at all, empty, or past what a
// download takes) are final, on the still and the moving path: the spinner stops, the failed
// picture shows, and a row drawn again shows it without fetching or decoding the bytes again.
TEST_F(CellLoopbackTest, ARefusedPictureShowsItsFailedStateOnceAndIsNotFetchedAgain) {
  resources.put("/f/huge/p200", platform::outside::blackPng(5000, 5000), "image/png");
  resources.put("/chat/huge.png", platform::outside::blackPng(5000, 5000), "image/png");
  resources.put("/f/text/p200", platform::dataFromString("not a picture"), "image/png");
  // Its header within the bound (so it is decoded), its pixels cut off.
  const platform::Data whole = platform::outside::blackPng(100, 100);
  resources.put("/f/cut/p200", platform::Data(whole.begin(), whole.begin() + 40), "image/png");
  const platform::Data vast(static_cast<size_t>(SNSURLLoader::kMaxBodyBytes) + 1, 0);
  resources.put("/f/empty/p200", platform::Data(), "image/png");
  resources.put("/chat/empty.gif", platform::Data(), "image/gif");
  resources.put("/f/vast/p200", vast, "image/png");
  resources.put("/chat/vast.gif", vast, "image/gif");
  THImageMessageCellFactory pictures;
  THEmojiMessageCellFactory emoji;
  struct Case {
    const char* what;
    THListCellFactory& factory;
    std::shared_ptr<THMessage> message;
    std::string served;
  };
  const Case cases[] = {
      {"still picture past the bound", pictures,
       celltest::message(1, "10002", 2, 0, "", resources.urlFor("/f/huge/p"), R"([{"width":5000,"height":5000}])"),
       "/f/huge/p200"},
      {"still picture that is no picture", pictures,
       celltest::message(1, "10002", 2, 0, "", resources.urlFor("/f/text/p"), R"([{"width":50,"height":50}])"),
       "/f/text/p200"},
      {"still picture cut short", pictures,
       celltest::message(1, "10002", 2, 0, "", resources.urlFor("/f/cut/p"), R"([{"width":100,"height":100}])"),
       "/f/cut/p200"},
      {"moving emoji past the bound", emoji,
       celltest::message(7, "10002", 2, 2, "emoji://send/1,4", resources.urlFor("/chat/huge.png"),
                         R"([{"width":64,"height":64,"emojitype":2}])"),
       "/chat/huge.png"},
      {"moving emoji that does not decode", emoji,
       celltest::message(7, "10002", 2, 2, "emoji://send/1,3", resources.urlFor("/chat/broken.gif"),
                         R"([{"width":64,"height":64,"emojitype":2}])"),
       "/chat/broken.gif"},
      // An empty reply (the disk cache keeps it and answers it again) and one past what a download
      // takes (refused for its size, nothing kept on disk: only the note of the refusal keeps the
      // address from being downloaded again).
      {"still picture, empty reply", pictures,
       celltest::message(1, "10002", 2, 0, "", resources.urlFor("/f/empty/p"), R"([{"width":50,"height":50}])"),
       "/f/empty/p200"},
      {"moving emoji, empty reply", emoji,
       celltest::message(7, "10002", 2, 2, "emoji://send/1,5", resources.urlFor("/chat/empty.gif"),
                         R"([{"width":64,"height":64,"emojitype":2}])"),
       "/chat/empty.gif"},
      {"still picture past the download cap", pictures,
       celltest::message(1, "10002", 2, 0, "", resources.urlFor("/f/vast/p"), R"([{"width":50,"height":50}])"),
       "/f/vast/p200"},
      {"moving emoji past the download cap", emoji,
       celltest::message(7, "10002", 2, 2, "emoji://send/1,6", resources.urlFor("/chat/vast.gif"),
                         R"([{"width":64,"height":64,"emojitype":2}])"),
       "/chat/vast.gif"},
  };
  const auto failed = platform::Image::imageNamed(THMessageImageView::kFailedImage);
  ASSERT_NE(failed, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto first = std::dynamic_pointer_cast<THMessageImageView>(render(c.factory, c.message));
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(pump([&] { return first->isRefused(); }));
    const uint64_t decodes = THPictureBounds::decodeCount();
    for (int redraw = 0; redraw < 3; ++redraw) {
      c.message->attachment()->releaseData();
      auto row = redraw == 0 ? first : std::dynamic_pointer_cast<THMessageImageView>(render(c.factory, c.message));
      ASSERT_NE(row, nullptr);
      RunLoop::main()->drain();
      EXPECT_TRUE(row->isRefused());
      EXPECT_EQ(row->imageView->image(), failed);
      EXPECT_TRUE(row->imageView->animationImages().empty());
      EXPECT_TRUE(row->loadingIndicator->isHidden());
      EXPECT_FALSE(row->loadingIndicator->isAnimating());
    }
    EXPECT_EQ(served(c.served), 1u);
    EXPECT_EQ(THPictureBounds::decodeCount(), decodes);
  }
}

TEST_F(CellLoopbackTest, AnAnimationBeyondTheBoundShowsItsFirstFrameStill) {
  const platform::Data gif = cellLoopbackFixture("emoji.gif");
  const auto all = THMessageImageView::framesWithData(gif);
  EXPECT_EQ(all.images.size(), 3u);
  EXPECT_FALSE(all.cut);
  // One 64 × 64 frame is 16 KiB decoded: a bound of two frames keeps only the first, still.
  const auto cut = THMessageImageView::framesWithData(gif, 2 * 64 * 64 * 4 - 1);
  ASSERT_EQ(cut.images.size(), 1u);
  EXPECT_TRUE(cut.cut);
  EXPECT_EQ(cut.duration, 0);
  EXPECT_EQ(cut.images[0]->pngData(), all.images[0]->pngData());
  EXPECT_TRUE(THMessageImageView::framesWithData(platform::Data{1, 2, 3}).images.empty());
}

TEST_F(CellLoopbackTest, APokePictureComesOnlyOverHttp) {
  THPokeMessageCellFactory pokes;
  const auto icon = platform::Image::imageNamed("poke_icon.png");
  struct Case {
    std::string content;
    bool loads;
  } cases[] = {
      {"2|想你|" + resources.urlFor("/chat/poke.png"), true},
      {"2|想你|file:///etc/passwd", false},
      {"2|想你|" + std::string(TWYN_DEVSERVER_FIXTURES) + "/chat/poke.png", false},
      {"2|想你|http://  bad", false},
      {"2|想你", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    auto view = std::dynamic_pointer_cast<THSystemMessageView>(
        render(pokes, celltest::message(4, "10002", 2, std::nullopt, c.content)));
    ASSERT_NE(view, nullptr);
    if (c.loads) {
      ASSERT_TRUE(pump([&] { return view->imageView->image() != icon; }));
      EXPECT_EQ(view->imageView->image()->size(), (platform::Size{50, 50}));
    } else {
      RunLoop::main()->drain();
      EXPECT_EQ(view->imageView->image(), icon);
    }
  }
  EXPECT_EQ(resources.servedPaths().size(), 1u);
}

TEST_F(CellLoopbackTest, VoiceTapsPlayStopAndSwitchRowsWithTheProximityRoute) {
  addClip("v1", resources.urlFor("/voice/a.amr"));
  addClip("v2", resources.urlFor("/voice/b.3gp"));
  THListRows rows = {
      celltest::message(1, "10002", 2, 1, "", "", R"([{"duration":1,"id":"v1"}])"),
      celltest::message(1, "10001", 2, 1, "", "", R"([{"duration":1,"id":"v2"}])"),
      celltest::message(1, "10002", 2, 1, "", "", R"([{"duration":1,"id":"gone"}])"),
      celltest::message(1, "10002", 2, 1, "", "", R"([{"duration":1}])"),
  };
  auto m = [&](size_t i) { return std::static_pointer_cast<THMessage>(rows[i]); };
  auto handler = THAudioMessageCellHandler::create();
  std::vector<std::string> marks;
  auto token = platform::NotificationCenter::defaultCenter().addObserverForName(
      THAudioMessageCellHandler::kStateChangedNotification, platform::Value(), [&](const platform::Notification& n) {
        auto message = n.object.objectAs<THMessage>();
        for (size_t i = 0; i < rows.size(); ++i) {
          if (message == rows[i]) marks.push_back(std::to_string(i) + (message->isPlaying ? "+" : "-"));
        }
      });
  const auto tap = [&](int64_t row) {
    return handler->handleTappedWithIndexPath(IndexPath::forRow(row, 0), rows, &table, {5, 5}, {0, 0, 90, 33});
  };
  auto& session = platform::AudioSession::sharedInstance();
  auto device = platform::UIDevice::currentDevice();

  // Tap: loading, then playing; the message is read and the sensor watches.
  EXPECT_FALSE(m(0)->hasReadFlag().value_or(false));
  ASSERT_TRUE(tap(0));
  EXPECT_EQ(handler->currentPlayingMessage(), m(0));
  ASSERT_TRUE(pump([&] { return m(0)->isPlaying; }));
  EXPECT_TRUE(m(0)->hasReadFlag().value_or(false));
  EXPECT_TRUE(session.isActive());
  EXPECT_EQ(session.category(), platform::AudioSession::kCategoryPlayback);
  EXPECT_TRUE(device->isProximityMonitoringEnabled());
  device->setProximityState(true);
  EXPECT_EQ(session.category(), platform::AudioSession::kCategoryPlayAndRecord);
  device->setProximityState(false);
  EXPECT_EQ(session.category(), platform::AudioSession::kCategoryPlayback);

  // The same row again stops it.
  ASSERT_TRUE(tap(0));
  EXPECT_FALSE(m(0)->isPlaying);
  EXPECT_EQ(handler->currentPlayingMessage(), nullptr);
  EXPECT_FALSE(device->isProximityMonitoringEnabled());

  // Another row while one plays: the first stops, the second plays to its end.
  ASSERT_TRUE(tap(0));
  ASSERT_TRUE(pump([&] { return m(0)->isPlaying; }));
  ASSERT_TRUE(tap(1));
  EXPECT_FALSE(m(0)->isPlaying);
  EXPECT_EQ(handler->currentPlayingMessage(), m(1));
  ASSERT_TRUE(pump([&] { return m(1)->isPlaying; }));
  const size_t before = sink->samples().size();
  advance(1);
  RunLoop::main()->drain();
  EXPECT_FALSE(m(1)->isPlaying);
  EXPECT_EQ(handler->currentPlayingMessage(), nullptr);
  EXPECT_FALSE(session.isActive());
  EXPECT_GE(sink->samples().size(), before + 4000);
  EXPECT_EQ(marks, (std::vector<std::string>{"0+", "0-", "0+", "0-", "1+", "1-"}));

  // A clip the server does not know: back to idle, and the next tap asks again.
  marks.clear();
  const size_t asked = backend->requestCount("twyn_voiceurl_get");
  ASSERT_TRUE(tap(2));
  ASSERT_TRUE(pump([&] { return handler->currentPlayingMessage() == nullptr; }));
  EXPECT_FALSE(m(2)->isPlaying);
  EXPECT_EQ(marks, std::vector<std::string>{"2-"});
  ASSERT_TRUE(tap(2));
  EXPECT_EQ(handler->currentPlayingMessage(), m(2));
  ASSERT_TRUE(pump([&] { return handler->currentPlayingMessage() == nullptr; }));
  EXPECT_EQ(backend->requestCount("twyn_voiceurl_get"), asked + 2);
  // A voice without a clip id plays nothing but takes the tap; other kinds are not the handler's.
  EXPECT_TRUE(tap(3));
  EXPECT_EQ(handler->currentPlayingMessage(), nullptr);
  rows.push_back(celltest::message(1, "10002"));
  EXPECT_FALSE(tap(4));
  EXPECT_FALSE(tap(9));

  // A played voice loses its unread mark at the next redraw of its row; one never played keeps it.
  THAudioMessageCellFactory voices;
  render(voices, m(0));
  render(voices, m(3));
  EXPECT_TRUE(cells[0]->unreadIcon->isHidden());
  EXPECT_FALSE(cells[1]->unreadIcon->isHidden());
}

}  // namespace
