// The content of the chat rows: text measured once, pictures fitted into the box, voice widths by
// duration, big emoji without bubble, and the poke and quick-reply rows laid out by side.

#include <gtest/gtest.h>

#include "app/chat/cells/THAudioMessageContentView.h"
#include "app/chat/cells/THContentCellFactories.h"
#include "app/chat/cells/THInteractCellFactories.h"
#include "app/chat/cells/THMessageImageView.h"
#include "app/chat/cells/THMessageListViewCell.h"
#include "app/chat/cells/THSystemMessageView.h"
#include "app/chat/parser/THEmojiAttachment.h"
#include "app/chat/plugins/THQuickReplyConfigs.h"
#include "app/chat/tests/CellTestSupport.h"
#include "app/richtext/SNSTextView.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace {

using platform::IndexPath;
using platform::Rect;

// Returns the height the table would ask for row 0 of a list holding only m. The tests read a
// result of 0 or less as the factory refusing that message.
double contentCellRowHeight(THListCellFactory& factory, const std::shared_ptr<THMessage>& m) {
  return factory.heightForCellAtIndexPath(IndexPath::forRow(0, 0), THListRows{m});
}

// Renders that single row into a throwaway 320x480 table. The cast yields null if the factory
// returned another kind of cell.
std::shared_ptr<THMessageListViewCell> contentCellRender(THListCellFactory& factory,
                                                         const std::shared_ptr<THMessage>& m) {
  platform::TableView table(Rect(0, 0, 320, 480));
  return std::dynamic_pointer_cast<THMessageListViewCell>(
      factory.cellForTableView(table, THListRows{m}, IndexPath::forRow(0, 0)));
}

TEST(ContentCellTest, TextIsMeasuredOnceWithinTheWidthAndAtLeastTheMinimumHigh) {
  celltest::setUpCouple(1);
  THTextMessageCellFactory text;
  THInteractMessageCellFactory interact;
  auto empty = celltest::message(1, "10002", 2, std::nullopt, "");
  // Even an empty text is given kMinTextHeight.
  EXPECT_EQ(text.sizeOfMessage(*empty).height, THTextMessageCellFactory::kMinTextHeight);
  auto word = celltest::message(1, "10002", 2, std::nullopt, "嗨");
  const auto size = text.sizeOfMessage(*word);
  EXPECT_GE(size.height, THTextMessageCellFactory::kMinTextHeight);
  EXPECT_LT(size.height, 40);
  EXPECT_LE(size.width, THTextMessageCellFactory::kTextWidth);
  EXPECT_EQ(contentCellRowHeight(text, word), 60);
  EXPECT_FALSE(word->textViewComponents.empty());

  // Measured once: the cached size answers from then on.
  word->contentSize = {123, 45};
  // Overwriting contentSize by hand and getting 123 back shows that sizeOfMessage returns the
  // stored size instead of measuring again. Changing a message's text after its first measure
  // would therefore not change its size.
  EXPECT_EQ(text.sizeOfMessage(*word).width, 123);

  std::string paragraph;
  // Forty repeats of a sentence holding an [em] code make a text far taller than 200, while its
  // width stays within kTextWidth.
  for (int i = 0; i < 40; ++i) paragraph += "we went to the sea today [em]e100[/em] ";
  auto longText = celltest::message(1, "10001", 2, std::nullopt, paragraph);
  const auto tall = text.sizeOfMessage(*longText);
  EXPECT_LE(tall.width, THTextMessageCellFactory::kTextWidth);
  EXPECT_GT(tall.height, 200);
  auto cell = contentCellRender(text, longText);
  ASSERT_NE(cell, nullptr);
  auto view = std::dynamic_pointer_cast<SNSTextView>(cell->msgContentView);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->frame().size.height, tall.height);
  // The bubble button is 3 taller than the text view inside it.
  EXPECT_EQ(cell->messageBackgroundBtn->frame().size.height, tall.height + 3);
  EXPECT_EQ(cell->backgroundImageName, "message_bubble.png");
  // The emoji code became a picture component, not text.
  bool picture = false;
  // A component counts only if it is an SNSImageComponent and its description no longer contains
  // "[em]".
  for (const auto& c : longText->textViewComponents)
    picture |= c->description().find("[em]") == std::string::npos &&
               std::dynamic_pointer_cast<SNSImageComponent>(c) != nullptr;
  EXPECT_TRUE(picture);

  // An interact message is measured and drawn exactly like text, and text factories refuse it.
  auto system = celltest::message(2, "10002", 2, std::nullopt, paragraph);
  // The type-2 copy gets the same size as the text, and the text factory refuses it (row of 0 or
  // less). The interact factory gives the text height plus 21.
  EXPECT_EQ(interact.sizeOfMessage(*system), text.sizeOfMessage(*longText));
  EXPECT_LE(contentCellRowHeight(text, system), 0);
  EXPECT_EQ(contentCellRowHeight(interact, system), tall.height + 21);
  EXPECT_NE(std::dynamic_pointer_cast<SNSTextView>(contentCellRender(interact, system)->msgContentView), nullptr);
}

TEST(ContentCellTest, PicturesAreFittedIntoTheBox) {
  celltest::setUpCouple(1);
  // The table reads as follows: the picture is scaled to fit 180 on its longer side, 10 is added
  // to each side, and the row is that height plus 21 but never under 60. For example, 360x180
  // halves to 180x90 and shows as 190x100 in a row of 121. A 0x0 or missing size shows 10x10 in a
  // row of 60, and -50x20 counts its width as 0, giving 10x30.
  struct Case {
    const char* richval;
    double w, h, row;
  } cases[] = {
      {R"([{"width":100,"height":50}])", 110, 60, 81},
      {R"([{"width":360,"height":180}])", 190, 100, 121},
      {R"([{"width":180,"height":360}])", 100, 190, 211},
      {R"([{"width":180,"height":180}])", 190, 190, 211},
      {R"([{"width":200,"height":100}])", 190, 100, 121},
      {R"([{"width":0,"height":0}])", 10, 10, 60},
      {"", 10, 10, 60},
      {R"([{"width":400,"height":0}])", 190, 10, 60},
      {R"([{"width":-50,"height":20}])", 10, 30, 60},
  };
  THImageMessageCellFactory factory;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.richval);
    auto m = celltest::message(1, "10002", 2, 0, "", "http://127.0.0.1:1/f/x/p", c.richval);
    const auto size = factory.sizeOfMessage(*m);
    EXPECT_EQ(size.width, c.w);
    EXPECT_EQ(size.height, c.h);
    EXPECT_EQ(contentCellRowHeight(factory, m), c.row);
  }
  // Measured once for the message: reloads of a long list do not read (and decode) the
  // attachment again; a picture of unknown size is measured again.
  auto measured = celltest::message(1, "10002", 2, 0, "", "http://127.0.0.1:1/f/x/p", R"([{"width":100,"height":50}])");
  EXPECT_EQ(factory.sizeOfMessage(*measured).width, 110);
  // Measuring again with the new size would give 190. Getting 110 shows the first size was kept
  // even after the parsed form was dropped. The 10 given to a picture of unknown size is not kept:
  // once a size arrives, the next measure returns 110.
  measured->attachment()->setParamString(R"([{"width":360,"height":180}])");
  measured->attachment()->parsedAttachment.reset();
  EXPECT_EQ(factory.sizeOfMessage(*measured).width, 110);
  auto unknown = celltest::message(1, "10002", 2, 0, "", "http://127.0.0.1:1/f/x/p", "");
  EXPECT_EQ(factory.sizeOfMessage(*unknown).width, 10);
  unknown->attachment()->setParamString(R"([{"width":100,"height":50}])");
  unknown->attachment()->parsedAttachment.reset();
  EXPECT_EQ(factory.sizeOfMessage(*unknown).width, 110);

  auto m = celltest::message(1, "10002", 2, 0, "", "http://127.0.0.1:1/f/x/p", R"([{"width":100,"height":50}])");
  auto cell = contentCellRender(factory, m);
  auto view = std::dynamic_pointer_cast<THMessageImageView>(cell->msgContentView);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->frame().size, (platform::Size{110, 60}));
  // The view requests the URL with "200" appended, and its spinner is visible right after
  // rendering.
  EXPECT_EQ(view->requestImageUrl(), "http://127.0.0.1:1/f/x/p200");
  EXPECT_FALSE(view->loadingIndicator->isHidden());
  // The factory's own tvMessageImageView field stays null; the view belongs to the rendered cell.
  EXPECT_EQ(factory.tvMessageImageView, nullptr);
}

TEST(ContentCellTest, BigEmojiStandWithoutBubbleAndDropTheirParsedForm) {
  celltest::setUpCouple(2);
  THEmojiMessageCellFactory factory;
  auto animated = celltest::message(7, "10001", 2, 2, "emoji://send/12,3", "http://127.0.0.1:1/e/3.gif",
                                    R"([{"width":120,"height":100,"emojitype":2}])");
  // A 120x100 emoji gets a row of 100 plus 21, the same margin the picture rows use.
  EXPECT_EQ(contentCellRowHeight(factory, animated), 121);
  auto cell = contentCellRender(factory, animated);
  auto view = std::dynamic_pointer_cast<THMessageImageView>(cell->msgContentView);
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->isAnimationImage);
  EXPECT_EQ(view->frame().size, (platform::Size{120, 100}));
  EXPECT_EQ(cell->backgroundImageName, std::nullopt);
  EXPECT_EQ(cell->messageBackgroundBtn->backgroundImageForState(platform::ControlState::Normal), nullptr);
  // Rendering leaves the attachment without its parsed form.
  EXPECT_EQ(animated->attachment()->parsedAttachment, nullptr);

  auto still = celltest::message(7, "10002", 2, 2, "emoji://send/12,4", "http://127.0.0.1:1/e/4.png",
                                 R"([{"width":90,"height":90,"emojitype":1}])");
  // emojitype 1 gives a still view, while emojitype 2 above gives an animated one.
  EXPECT_FALSE(std::dynamic_pointer_cast<THMessageImageView>(contentCellRender(factory, still)->msgContentView)
                   ->isAnimationImage);
  auto bare = celltest::message(7, "10002");
  bare->setAttachment(nullptr);
  EXPECT_LE(contentCellRowHeight(factory, bare), 0);  // type 7 without attachment is attachment type -1
  // Although the row is refused, sizeOfMessage still answers 140x140 for an emoji without
  // attachment.
  EXPECT_EQ(factory.sizeOfMessage(*bare), (platform::Size{140, 140}));
}

TEST(ContentCellTest, VoiceWidthGrowsWithTheDurationAndTheIconFacesTheSide) {
  celltest::setUpCouple(1);
  // The widths follow 90 plus 5.5 per second up to 200: 4 s gives 112, 3.2 s gives 107.6 and 20 s
  // reaches 200. The label rounds up to whole seconds, so 3.2 shows "4''", and 3e9 is cut to
  // 1000000 before the label is made.
  struct Case {
    double seconds, width;
    const char* label;
  } cases[] = {{4, 112, "4''"},     {20, 200, "20''"}, {45, 200, "45''"},
               {3.2, 107.6, "4''"}, {0, 90, "0''"},    {3e9, 200, "1000000''"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    THAudioMessageContentView view;
    view.setDuration(c.seconds);
    EXPECT_NEAR(view.bounds().size.width, c.width, 1e-9);
    // The height stays 33 whatever the duration.
    EXPECT_EQ(view.bounds().size.height, 33);
    EXPECT_EQ(view.durationLabel->text(), c.label);
  }
  THAudioMessageContentView view;
  view.setDuration(10);
  // For the owner's side, the icon sits against the right edge and the label ends where the icon
  // starts, right-aligned. The partner's side mirrors this with the icon at 0.
  view.setIsOwner(true);
  EXPECT_EQ(view.voiceIcon->frame().maxX(), view.bounds().size.width);
  EXPECT_EQ(view.durationLabel->frame().maxX(), view.voiceIcon->frame().origin.x);
  EXPECT_EQ(view.durationLabel->textAlignment(), platform::TextAlignment::Right);
  view.setIsOwner(false);
  EXPECT_EQ(view.voiceIcon->frame().origin.x, 0);
  EXPECT_EQ(view.durationLabel->frame().origin.x, view.voiceIcon->frame().size.width);

  THAudioMessageCellFactory factory;
  auto mine = celltest::message(1, "10001", 2, 1, "", "", R"([{"duration":4,"id":"v1"}])");
  auto theirs = celltest::message(1, "10002", 2, 1, "", "", R"([{"duration":45,"id":"v2"}])");
  EXPECT_EQ(contentCellRowHeight(factory, theirs), 60);
  auto still = std::dynamic_pointer_cast<THAudioMessageContentView>(contentCellRender(factory, mine)->msgContentView);
  ASSERT_NE(still, nullptr);
  // A message that is not playing shows the still first frame, and its 4 s duration gives a width
  // of 112.
  EXPECT_EQ(still->voiceIcon->image(), platform::Image::imageNamed("voice_playing0_l.png"));
  EXPECT_EQ(still->frame().size.width, 112);
  // Setting isPlaying before rendering replaces the still image with a running three-frame
  // animation of 0.5.
  theirs->isPlaying = true;
  auto playing =
      std::dynamic_pointer_cast<THAudioMessageContentView>(contentCellRender(factory, theirs)->msgContentView);
  EXPECT_EQ(playing->voiceIcon->image(), nullptr);
  ASSERT_EQ(playing->voiceIcon->animationImages().size(), 3u);
  EXPECT_EQ(playing->voiceIcon->animationImages()[2], platform::Image::imageNamed("voice_girl_playing3_r.png"));
  EXPECT_EQ(playing->voiceIcon->animationDuration(), 0.5);
  EXPECT_TRUE(playing->voiceIcon->isAnimating());
  // The partner's duration of 3e9 seconds is cut to the bound before it becomes a whole number.
  auto huge = celltest::message(1, "10002", 2, 1, "", "", R"([{"duration":3e9,"id":"v3"}])");
  auto long_ = std::dynamic_pointer_cast<THAudioMessageContentView>(contentCellRender(factory, huge)->msgContentView);
  ASSERT_NE(long_, nullptr);
  EXPECT_EQ(long_->durationLabel->text(), "1000000''");
  // Without a sound description: duration 0.
  auto empty = celltest::message(1, "10002", 2, 1);
  // With no richval the duration is 0, so the view takes the minimum width of 90.
  EXPECT_EQ(contentCellRender(factory, empty)->msgContentView->frame().size.width, 90);
}

TEST(ContentCellTest, PokesAndQuickRepliesStandBesideTheirPictureOnTheSendersSide) {
  celltest::setUpCouple(1);
  THQuickReplyConfigs::resetForTesting();
  THPokeMessageCellFactory pokes;
  THQuickReplyMessageCellFactory replies;
  // The content is split into fields at '|', and the second field gives the line. "3" and "" fall
  // back to the default line, and a trailing '|' changes nothing.
  struct Case {
    const char* content;
    const char* line;
  } cases[] = {{"3", "我想你了^_^"}, {"3|快回来", "快回来"}, {"5|早点睡|", "早点睡"}, {"", "我想你了^_^"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    auto m = celltest::message(4, "10002", 2, std::nullopt, c.content);
    // Every poke row is 71 high, whatever its content.
    EXPECT_EQ(contentCellRowHeight(pokes, m), 71);
    auto cell = contentCellRender(pokes, m);
    auto view = std::dynamic_pointer_cast<THSystemMessageView>(cell->msgContentView);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->label->text(), c.line);
    EXPECT_EQ(view->imageView->image(), platform::Image::imageNamed("poke_icon.png"));
    EXPECT_EQ(cell->backgroundImageName, std::nullopt);
    // Poke rows show neither a bubble nor the unread icon.
    EXPECT_TRUE(cell->unreadIcon->isHidden());
  }
  // pokeFields keeps every field, including a URL as the third.
  EXPECT_EQ(THPokeMessageCellFactory::pokeFields("1|a|http://x/p.png"),
            (std::vector<std::string>{"1", "a", "http://x/p.png"}));

  // Layout by side, for pokes and quick replies alike; the failed mark still shows.
  for (bool own : {true, false}) {
    SCOPED_TRACE(own ? "own" : "partner's");
    // The message is type 5 in state 3 with quick-reply id "7", sent once by each side.
    auto reply = celltest::message(5, own ? "10001" : "10002", 3, std::nullopt, "7");
    EXPECT_EQ(contentCellRowHeight(replies, reply), 71);
    auto cell = contentCellRender(replies, reply);
    auto view = std::dynamic_pointer_cast<THSystemMessageView>(cell->msgContentView);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->label->text(), THQuickReplyConfigs::textWithQuickReplyIdentifier("7"));
    EXPECT_EQ(view->imageView->image(), platform::Image::imageNamed("quick_reply_7.png"));
    EXPECT_FALSE(cell->stateIcon->isHidden());
    const Rect picture = view->imageView->frame(), label = view->label->frame();
    EXPECT_EQ(picture.size, (platform::Size{50, 50}));
    // On the owner's side, the picture sits against the right edge and the label ends 10 before
    // it, right-aligned. On the partner's side, the picture is at 0 and the label starts at 60 (50
    // for the picture plus a gap of 10), left-aligned.
    if (own) {
      EXPECT_EQ(picture.maxX(), view->bounds().size.width);
      EXPECT_EQ(label.maxX(), picture.origin.x - 10);
      EXPECT_EQ(view->label->textAlignment(), platform::TextAlignment::Right);
    } else {
      EXPECT_EQ(picture.origin.x, 0);
      EXPECT_EQ(label.origin.x, 60);
      EXPECT_EQ(view->label->textAlignment(), platform::TextAlignment::Left);
    }
  }
  // A status this version does not know still renders, with the upgrade text and no picture.
  auto unknown = celltest::message(5, "10002", 2, std::nullopt, "99");
  // Id "99" has no config, so the row shows kUnsupportedText and no image.
  auto view = std::dynamic_pointer_cast<THSystemMessageView>(contentCellRender(replies, unknown)->msgContentView);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->label->text(), THQuickReplyConfigs::kUnsupportedText);
  EXPECT_EQ(view->imageView->image(), nullptr);
}

}  // namespace
