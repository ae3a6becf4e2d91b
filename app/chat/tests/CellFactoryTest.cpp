// The list cell framework: the first factory that accepts a row measures and draws it; the bubble
// cells' geometry on both sides; the rendering every message row shares; the time headers.

#include <gtest/gtest.h>

#include "SNSLib/Service/THDateUtil.h"
#include "app/chat/cells/THListCellFactory.h"
#include "app/chat/cells/THLoadingCellFactory.h"
#include "app/chat/cells/THMessageCellFactory.h"
#include "app/chat/cells/THMessageListTimePointCell.h"
#include "app/chat/cells/THMessageListViewCell.h"
#include "app/chat/cells/THTimePointCellFactory.h"
#include "app/chat/model/THMessageTimePoint.h"
#include "app/chat/tests/CellTestSupport.h"
#include "app/richtext/SNSTextView.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"

namespace {

using platform::IndexPath;
using platform::Rect;

// A message factory whose content has a fixed size.
class CellFactoryTestFixedFactory : public THMessageCellFactory {
 public:
  // Takes the right-side cell name before the left-side one in each pair, then the message type
  // and attachment type the factory is for.
  CellFactoryTestFixedFactory(int32_t type, int32_t attachmentType, platform::Size size)
      : THMessageCellFactory(THMessageListViewCellForRightSide::kClassName, THMessageListViewCell::kClassName,
                             THMessageListViewCellForRightSide::kClassName, THMessageListViewCell::kClassName, type,
                             attachmentType),
        size_(size) {}
  // Every message measures the same, so a row's height depends only on which factory took it and
  // the bubble drawn around the content.
  platform::Size sizeOfMessage(THMessage&) override { return size_; }
  void cellRenderWithData(THMessageListViewCell& cell, THMessage&) override {
    // The content is a plain view of the fixed size, so a test can read the chosen factory's width
    // back from messageContentViewFrame.
    cell.setMessageContentView(std::make_shared<platform::View>(Rect(0, 0, size_.width, size_.height)));
  }

 private:
  platform::Size size_;
};

TEST(CellFactoryTest, BubblesGrowAroundTheContentOnBothSides) {
  // The bubble never shrinks below 60 by 38: contents of 20x10, 0x0 and 51x35 all give that size.
  // A 200x100 content gives 209x103 on the partner side and 210x103 on the own side.
  struct Case {
    double w, h;
    bool own;
    double bubbleW, bubbleH;
  } cases[] = {
      {20, 10, false, 60, 38}, {20, 10, true, 60, 38},   {200, 100, false, 209, 103},
      {200, 100, true, 210, 103}, {0, 0, false, 60, 38}, {51, 35, false, 60, 38},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (c.own ? " own" : " partner"));
    std::shared_ptr<THMessageListViewCell> cell = c.own ? std::make_shared<THMessageListViewCellForRightSide>()
                                                        : std::make_shared<THMessageListViewCell>();
    auto content = std::make_shared<platform::View>(Rect(0, 0, c.w, c.h));
    cell->setMessageContentView(content);
    const Rect bubble = cell->messageBackgroundBtn->frame();
    EXPECT_EQ(bubble.size.width, c.bubbleW);
    EXPECT_EQ(bubble.size.height, c.bubbleH);
    EXPECT_FALSE(content->isUserInteractionEnabled());
    EXPECT_EQ(cell->messageContentViewFrame(), content->frame());
    const Rect portrait = cell->portraitImgView->frame();
    const Rect icon = cell->stateIcon->frame();
    // Own messages sit on the right. The bubble ends 5 points left of the portrait, the content is
    // inset 2, and the state icon sits 5 points left of the bubble.
    if (c.own) {
      EXPECT_EQ(bubble.maxX(), portrait.origin.x - 5);
      EXPECT_EQ(content->frame().origin.x, bubble.origin.x + 2);
      EXPECT_EQ(icon.maxX(), bubble.origin.x - 5);
      EXPECT_GT(portrait.origin.x, 160);
    } else {
      // Partner messages mirror this, with the content inset 8 and the state icon 5 points right
      // of the bubble.
      EXPECT_EQ(content->frame().origin.x, bubble.origin.x + 8);
      EXPECT_EQ(icon.origin.x, bubble.maxX() + 5);
      EXPECT_LT(portrait.origin.x, 160);
    }
    EXPECT_EQ(content->frame().origin.y, bubble.origin.y);
    // On both sides the unread icon sits 4 points below the state icon's top, and the spinner is
    // centred on the icon.
    EXPECT_EQ(cell->unreadIcon->frame().origin.y, icon.origin.y + 4);
    EXPECT_EQ(cell->sendingIndicator->center().x, icon.midX());
  }
  // A second content view replaces the first; removing it leaves no frame.
  auto cell = std::make_shared<THMessageListViewCell>();
  // Setting new content detaches the previous view, and removing content clears the frame to an
  // empty rect.
  auto first = std::make_shared<platform::View>(Rect(0, 0, 10, 10));
  cell->setMessageContentView(first);
  cell->setMessageContentView(std::make_shared<platform::View>(Rect(0, 0, 30, 30)));
  EXPECT_EQ(first->superview(), nullptr);
  cell->removeMessageContentView();
  EXPECT_EQ(cell->messageContentViewFrame(), Rect());
}

TEST(CellFactoryTest, TheFirstFactoryThatAcceptsARowMeasuresAndDrawsIt) {
  // With this couple set up, sender 10001 gets the right-side cell and 10002 the left.
  celltest::setUpCouple(1);
  std::vector<std::shared_ptr<THListCellFactory>> factories = {
      std::make_shared<CellFactoryTestFixedFactory>(1, -1, platform::Size{200, 0}),
      std::make_shared<CellFactoryTestFixedFactory>(1, 0, platform::Size{100, 80}),
      std::make_shared<THTimePointCellFactory>(),
      // Never asked for a text row: the first factory took it.
      std::make_shared<CellFactoryTestFixedFactory>(1, -1, platform::Size{10, 500}),
      std::make_shared<THLoadingCellFactory>(),
  };
  THListRows rows = {
      THLoadingPlaceHolder::sharedPlaceHolder(),
      std::make_shared<THMessageTimePoint>(platform::Date(1700000000)),
      celltest::message(1, "10002"),
      celltest::message(1, "10001", 2, 0),
      celltest::message(9, "10002"),  // a kind no factory draws
      celltest::message(1, "10002", 2, 1),
  };
  // Expected heights per row: loading 60, time point 26, text row 60 from the first factory,
  // attachment-0 row 101 from the second factory. The kind-9 row and the attachment-1 row get 0,
  // since no factory accepts them.
  const double expected[] = {60, 26, 60, 101, 0, 0};
  platform::TableView table(Rect(0, 0, 320, 480));
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    const auto path = IndexPath::forRow(static_cast<int64_t>(i), 0);
    // Heights and cells come from the first factory, in list order, that accepts the row. A row no
    // factory accepts gets height 0 and a cell with the empty identifier, never a null cell.
    EXPECT_EQ(THListCellFactory::heightWithFactories(factories, path, rows), expected[i]);
    auto cell = THListCellFactory::cellWithFactories(factories, table, rows, path);
    ASSERT_NE(cell, nullptr);
    switch (i) {
      case 0: EXPECT_NE(std::dynamic_pointer_cast<THLoadingCell>(cell), nullptr); break;
      case 1: EXPECT_NE(std::dynamic_pointer_cast<THMessageListTimePointCell>(cell), nullptr); break;
      case 2:
        EXPECT_EQ(cell->reuseIdentifier(), THMessageListViewCell::kClassName);
        // A width of 200 shows that the first factory drew the row, not the later one of width 10.
        EXPECT_EQ(std::dynamic_pointer_cast<THMessageListViewCell>(cell)->messageContentViewFrame().size.width, 200);
        break;
      case 3: EXPECT_EQ(cell->reuseIdentifier(), THMessageListViewCellForRightSide::kClassName); break;
      default: EXPECT_EQ(cell->reuseIdentifier(), THListCellFactory::kEmptyCellIdentifier); break;
    }
  }
  // Each factory on its own refuses the rows that are not its own, and rows outside the list.
  THTimePointCellFactory timePoints;
  THLoadingCellFactory loading;
  auto& text = *factories[0];
  // Asked about a row it does not draw, a row past the end or a negative row, a factory answers
  // with a height of 0 or less, or with a null cell.
  EXPECT_LE(timePoints.heightForCellAtIndexPath(IndexPath::forRow(2, 0), rows), 0);
  EXPECT_EQ(loading.heightForCellAtIndexPath(IndexPath::forRow(1, 0), rows), 0);
  EXPECT_LE(text.heightForCellAtIndexPath(IndexPath::forRow(1, 0), rows), 0);
  EXPECT_LE(text.heightForCellAtIndexPath(IndexPath::forRow(99, 0), rows), 0);
  EXPECT_EQ(text.cellForTableView(table, rows, IndexPath::forRow(0, 0)), nullptr);
  EXPECT_EQ(loading.cellForTableView(table, rows, IndexPath::forRow(-1, 0)), nullptr);
  // A time point row holds no message, so none is read from it.
  EXPECT_EQ(THMessageCellFactory::messageWithDataSource(rows, IndexPath::forRow(1, 0)), nullptr);
}

TEST(CellFactoryTest, ReusedCellsComeBackByTheirSideAndTheFactoryKeepsNone) {
  celltest::setUpCouple(2);
  CellFactoryTestFixedFactory factory(1, -1, platform::Size{50, 20});
  THListRows rows = {celltest::message(1, "10002"), celltest::message(1, "10001")};
  platform::TableView table(Rect(0, 0, 320, 480));
  // The cell's side follows the sender. The factory's two cell fields stay empty after both cells
  // are made, so no cell is held between calls.
  auto left = factory.cellWithMessage(static_cast<THMessage&>(*rows[0]), table);
  auto right = factory.cellWithMessage(static_cast<THMessage&>(*rows[1]), table);
  EXPECT_EQ(typeid(*left), typeid(THMessageListViewCell));
  EXPECT_EQ(typeid(*right), typeid(THMessageListViewCellForRightSide));
  EXPECT_EQ(factory.tvLeftSideCell, nullptr);
  EXPECT_EQ(factory.tvRightSideCell, nullptr);
}

TEST(CellFactoryTest, EveryMessageRowSharesSideSexStateAndUnreadRendering) {
  // Own messages always get the plain bubble, and a partner's bubble is named after the sex
  // opposite the owner's. The default portrait and placeholder follow the sender: the owner's sex
  // for 10001, the other sex for 10002.
  struct Case {
    int32_t ownerSex;
    const char* sender;
    const char* bubble;
    const char* defaultPortrait;
    const char* placeholder;
  } cases[] = {
      {1, "10001", "message_bubble.png", "avater_boy_default.png", "avatar_male.png"},
      {1, "10002", "message_girl_bubble_on.png", "avater_girl_default.png", "avatar_female.png"},
      {2, "10001", "message_bubble.png", "avater_girl_default.png", "avatar_female.png"},
      {2, "10002", "message_boy_bubble_on.png", "avater_boy_default.png", "avatar_male.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "owner sex " << c.ownerSex << ", sender " << c.sender);
    celltest::setUpCouple(c.ownerSex);
    THMessageCellFactory factory(THMessageListViewCellForRightSide::kClassName, THMessageListViewCell::kClassName,
                                 THMessageListViewCellForRightSide::kClassName, THMessageListViewCell::kClassName, 1,
                                 -1);
    auto m = celltest::message(1, c.sender);
    platform::TableView table(Rect(0, 0, 320, 480));
    auto cell = factory.cellWithMessage(*m, table);
    factory.messageListViewCellRenderWithMessage(*cell, *m);
    EXPECT_EQ(cell->backgroundImageName, c.bubble);
    EXPECT_EQ(cell->defaultPortraitView->image(), platform::Image::imageNamed(c.defaultPortrait));
    EXPECT_EQ(cell->portraitImgView->image(), platform::Image::imageNamed(c.placeholder));
    // Rendering also gives the bubble button its picture from the bubble name.
    EXPECT_NE(cell->messageBackgroundBtn->backgroundImageForState(platform::ControlState::Normal), nullptr);
  }

  // State marks and the unread mark, which only an unplayed voice message shows.
  celltest::setUpCouple(1);
  // State 1 shows the spinning indicator, state 3 the failed icon, and state 2 neither. The unread
  // mark shows only for attachment 1 when the read flag is unset or false, and in state 3 it shows
  // alongside the failed icon.
  struct Mark {
    int32_t state;
    std::optional<int32_t> attachment;
    std::optional<bool> read;
    bool spinner, failed, unread;
  } marks[] = {
      {1, std::nullopt, std::nullopt, true, false, false}, {3, std::nullopt, std::nullopt, false, true, false},
      {2, std::nullopt, std::nullopt, false, false, false}, {2, 1, std::nullopt, false, false, true},
      {2, 1, false, false, false, true},                    {2, 1, true, false, false, false},
      {2, 0, false, false, false, false},                   {3, 1, false, false, true, true},
  };
  // The first two names given here differ from the cell class names, and rendering is checked the
  // same way.
  THMessageCellFactory factory("R", "L", THMessageListViewCellForRightSide::kClassName,
                               THMessageListViewCell::kClassName, 1, -1);
  platform::TableView table(Rect(0, 0, 320, 480));
  for (const auto& k : marks) {
    SCOPED_TRACE(testing::Message() << "state " << k.state << " attachment " << k.attachment.value_or(-1));
    auto m = celltest::message(1, "10002", k.state, k.attachment);
    if (k.read) m->setHasReadFlag(*k.read);
    auto cell = factory.cellWithMessage(*m, table);
    factory.messageListViewCellRenderWithMessage(*cell, *m);
    EXPECT_EQ(!cell->sendingIndicator->isHidden(), k.spinner);
    EXPECT_EQ(cell->sendingIndicator->isAnimating(), k.spinner);
    EXPECT_EQ(!cell->stateIcon->isHidden(), k.failed);
    EXPECT_EQ(!cell->unreadIcon->isHidden(), k.unread);
  }
}

TEST(CellFactoryTest, BubblePicturesAreMadeOncePerNameAndTapsPostTheCell) {
  celltest::setUpCouple(1);
  auto a = std::make_shared<THMessageListViewCell>();
  auto b = std::make_shared<THMessageListViewCellForRightSide>();
  a->setCellBackgroundImageName(std::string("message_bubble.png"));
  b->setCellBackgroundImageName(std::string("message_bubble.png"));
  // Both cells get the same picture object for the same name, with caps of 30 on the left and top.
  // An unknown name or no name leaves the button without a picture.
  const auto picture = a->messageBackgroundBtn->backgroundImageForState(platform::ControlState::Normal);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture, b->messageBackgroundBtn->backgroundImageForState(platform::ControlState::Normal));
  EXPECT_EQ(picture->leftCapWidth(), 30);
  EXPECT_EQ(picture->topCapHeight(), 30);
  a->setCellBackgroundImageName(std::string("no_such_bubble.png"));
  EXPECT_EQ(a->messageBackgroundBtn->backgroundImageForState(platform::ControlState::Normal), nullptr);
  a->setCellBackgroundImageName(std::nullopt);
  EXPECT_EQ(a->messageBackgroundBtn->backgroundImageForState(platform::ControlState::Normal), nullptr);

  std::vector<std::string> posted;
  auto& center = platform::NotificationCenter::defaultCenter();
  // A tap on the bubble posts the selected notification and a tap on the state icon posts the
  // resend one, each with the cell as object, in that order.
  auto selected = center.addObserverForName(THMessageListViewCell::kSelectedNotification, platform::Value(),
                                            [&](const platform::Notification& n) {
                                              EXPECT_EQ(n.object.object(), a);
                                              posted.push_back("selected");
                                            });
  auto resend = center.addObserverForName(THMessageListViewCell::kResendNotification, platform::Value(),
                                          [&](const platform::Notification& n) {
                                            EXPECT_EQ(n.object.object(), a);
                                            posted.push_back("resend");
                                          });
  a->messageBackgroundBtn->sendActionsForControlEvents(platform::ControlEvents::TouchUpInside);
  a->stateIcon->sendActionsForControlEvents(platform::ControlEvents::TouchUpInside);
  EXPECT_EQ(posted, (std::vector<std::string>{"selected", "resend"}));
  // The cell offers no copy action.
  EXPECT_FALSE(a->canPerformAction("copy:"));
}

TEST(CellFactoryTest, TimeHeadersSayTodayYesterdayOrTheDateByTheServersClock) {
  // The time zone is fixed so the labels do not depend on the machine running the test.
  platform::Calendar::setDefaultTimeZone("Asia/Shanghai");
  // Server time 2026-12-13 10:00 in Shanghai; the device's clock is an hour behind.
  platform::ManualClockScope clock(1797127200 - 3600);
  // Adding the offset to the device clock gives the server's time, which decides what counts as
  // today and yesterday.
  THDateUtil::setTimeintervalOffset(3600);
  // Ten hours before the server's 10:00 is the start of today, so that case still says today;
  // anything earlier by the clock says yesterday. 34 hours back is the start of yesterday, and one
  // minute before that gets a full date. Each text has one space on each side.
  struct Case {
    double at;
    const char* text;
  } cases[] = {
      {1797127200 - 600, " 今天 09:50 "},
      {1797127200 - 10 * 3600, " 今天 00:00 "},
      {1797127200 - 10 * 3600 - 1200, " 昨天 23:40 "},
      {1797127200 - 34 * 3600, " 昨天 00:00 "},
      {1797127200 - 34 * 3600 - 60, " 2026-12-11 23:59 "},
      {1392368400, " 2014-02-14 17:00 "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(THMessageListTimePointCell::timeTextWithDate(platform::Date(c.at)), c.text) << c.at;
  }
  THMessageListTimePointCell cell;
  cell.setDate(platform::Date(1797127200 - 600));
  // The cell's text is three components: a heart, the time text and another heart. The middle one
  // describes itself in brackets.
  const auto& components = cell.textView()->components();
  ASSERT_EQ(components.size(), 3u);
  EXPECT_EQ(components[0], THMessageListTimePointCell::heartComponent());
  EXPECT_EQ(components[2], THMessageListTimePointCell::heartComponent());
  EXPECT_EQ(components[1]->description(), "[ 今天 09:50 ]");
  // Restores the calendar defaults for the tests that follow.
  platform::Calendar::resetDefaults();
}

}  // namespace
