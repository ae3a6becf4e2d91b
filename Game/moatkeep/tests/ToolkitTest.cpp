// The widget toolkit (dialogs, linear layouts, texts) and the dialogs the game builds with it.

#include "Game/moatkeep/Classes/CustomDialogFactory.h"
#include "Game/moatkeep/Classes/StringUtils.h"
#include "Game/moatkeep/Classes/component/LinearLayout.h"
#include "Game/moatkeep/tests/GameTestSupport.h"

namespace {

using namespace cocos2d;

// Checks the dialog and layout toolkit, the dialogs CustomDialogFactory builds and the name
// shortener, each test in an empty scene that ToolkitTest::SetUp runs after loading the sheets.
// CountingDialogListener serves as click, show and dismiss listener at once. It records every
// clicked slot, counts show and dismiss calls, answers onClick with its close flag and, when
// asked, shows the dialog again from inside the click. listen hands one listener to all three of a
// dialog's listener fields, and the tests then tap buttons or call show and dismiss and read back
// the counts.
class CountingDialogListener : public OnClickListener, public OnShowListener, public OnDismissListener {
 public:
  explicit CountingDialogListener(bool close = true, bool showAgain = false) : close_(close), showAgain_(showAgain) {}
  bool onClick(Dialog* dialog, int slot) override {
    clicks.push_back(slot);
    // As a retry whose call fails at once shows its dialog again.
    if (showAgain_) dialog->show();
    return close_;
  }
  void onShow(Dialog*) override { ++shows; }
  void onDismiss(Dialog*) override { ++dismissals; }
  std::vector<int> clicks;
  int shows = 0, dismissals = 0;

 private:
  bool close_;
  bool showAgain_;
};

class ToolkitTest : public gametest::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    loadSheets();
    scene = CCScene::create();
    CCDirector::sharedDirector()->runWithScene(scene);
    pass(0);
  }
  static CCNode* box(float w, float h) {
    CCNode* n = CCNode::create();
    n->setContentSize(CCSize(w, h));
    return n;
  }
  // Only the listener's address is stored, so the local listener must outlive every call the
  // dialog can make to it.
  static void listen(Dialog* d, CountingDialogListener& l) {
    d->clickListener = &l;
    d->showListener = &l;
    d->dismissListener = &l;
  }
  CCScene* scene = nullptr;
};

TEST_F(ToolkitTest, RowsStackAroundTheMiddleWithTheirGaps) {
  Dialog* d = Dialog::create(scene, nullptr, nullptr, nullptr);
  d->setContentSize(CCSize(400, 300));
  CCNode* content = box(100, 40);
  content->setAnchorPoint(ccp(0.5f, 0.5f));
  d->setContent(content);
  // The empty button row still takes one gap of 5.
  EXPECT_FLOAT_EQ(content->getPositionY(), 150 + 2.5f);
  // Centred across the 400-wide dialog: 400 / 2 = 200.
  EXPECT_FLOAT_EQ(content->getPositionX(), 200);

  CCNode* title = box(100, 20);
  d->setTitle(title);
  d->setTitlePosition(ccp(0.5f, 0.9f));
  d->setTitlePosition(ccp(0.1f, 0.1f));
  // The title keeps the first position it was given, (0.5, 0.9) of 400 by 300, that is (200, 270).
  EXPECT_TRUE(title->getPosition() == ccp(200, 270)) << "the first position stays";
  // The positioned title still takes its share of the stack: total 20 + 5 + 40 + 5 = 70.
  EXPECT_FLOAT_EQ(content->getPositionY(), 150 + 35 - 25 - 20);
}

TEST_F(ToolkitTest, ButtonsReportTheirSlotAndCloseOnlyWhenAsked) {
  CountingDialogListener keep(false);
  LabelDialog* alert = CustomDialogFactory::createAlertDialog(scene, "hello");
  listen(alert, keep);
  alert->show();
  pass(0);
  EXPECT_EQ(keep.shows, 1);
  // The alert has no button in slot 0; its button answers as slot 1.
  EXPECT_EQ(alert->getButton(0), nullptr);
  tap(middleOf(alert->getButton(1)));
  EXPECT_EQ(keep.clicks, std::vector<int>{1});
  EXPECT_TRUE(alert->isVisible()) << "onClick false keeps it";
  EXPECT_EQ(keep.dismissals, 0);
  // Shown and dismissed are told once each, however often a dialog is shown or dismissed.
  alert->show();
  EXPECT_EQ(keep.shows, 1) << "already up";
  alert->dismiss();
  alert->dismiss();
  EXPECT_EQ(keep.dismissals, 1);
  alert->show();
  EXPECT_EQ(keep.shows, 2);
  alert->dismiss();

  // Shown again from its own click: the new showing stands over the click's close.
  CountingDialogListener again(true, true);
  LabelDialog* retry = CustomDialogFactory::createRetryDialog(scene, "again");
  listen(retry, again);
  retry->show();
  pass(0);
  tap(middleOf(retry->getButton(0)));
  EXPECT_EQ(again.clicks, std::vector<int>{0});
  EXPECT_TRUE(retry->isVisible());
  EXPECT_EQ(again.shows, 1);
  EXPECT_EQ(again.dismissals, 0);

  CountingDialogListener close;
  // The last argument decides the restart button: 0 leaves slot 0 empty, and 1 (below) fills it.
  Dialog* failed = CustomDialogFactory::createFailedDialog(scene, 3, 8, 2, 0);
  listen(failed, close);
  failed->show(true);
  pass(0);
  EXPECT_EQ(failed->getButton(0), nullptr) << "no restart";
  // Dismissal removes the dialog from the scene, so the extra retain keeps the object alive for
  // the checks after the tap; release balances it.
  failed->retain();
  tap(middleOf(failed->getButton(1)));
  EXPECT_EQ(close.clicks, std::vector<int>{1});
  EXPECT_FALSE(failed->isVisible());
  EXPECT_EQ(failed->getParent(), nullptr) << "removed on dismissal";
  EXPECT_EQ(close.dismissals, 1);
  failed->release();

  Dialog* restart = CustomDialogFactory::createFailedDialog(scene, 3, 8, 2, 1);
  EXPECT_NE(restart->getButton(0), nullptr);
}

TEST_F(ToolkitTest, LabelDialogsCarryTheirMessage) {
  LabelDialog* retry = CustomDialogFactory::createRetryDialog(scene, "网络不给力");
  auto* content = dynamic_cast<CCLabelTTF*>(retry->getContent());
  ASSERT_NE(content, nullptr);
  EXPECT_STREQ(content->getString(), "网络不给力");
  EXPECT_STREQ(dynamic_cast<CCLabelTTF*>(retry->getTitle())->getString(), "");
  retry->setMessage("again");
  EXPECT_STREQ(content->getString(), "again");
  EXPECT_NE(retry->getButton(0), nullptr);
  EXPECT_NE(retry->getButton(1), nullptr);
  // The buttons hang below the panel.
  EXPECT_FLOAT_EQ(retry->getMenu()->getPositionY(), -0.25f * retry->getContentSize().height);
}

TEST_F(ToolkitTest, HorizontalLayoutTruncatesOffsetsAndAlignsByGravity) {
  LinearLayout* row = LinearLayout::create();
  CCNode* a = box(10.6f, 10);
  CCNode* b = box(10.6f, 30);
  row->addChild(a);
  row->addChild(b);
  EXPECT_FLOAT_EQ(row->getContentSize().width, 21.2f);
  EXPECT_FLOAT_EQ(row->getContentSize().height, 30);
  // Offsets are cut to whole points, so a's 10.6 gives b an x of 10, while the row's width keeps
  // the full 21.2.
  EXPECT_FLOAT_EQ(b->getPositionX(), 10) << "the second child starts at a whole point";
  struct Case {
    int gravity;
    float y;
  };
  // In the 30-high row the 10-high child lands at 20 for gravity 2, 10 for 16 and 0 for 0; with
  // 18, both bits set, the 2 decides and it stays at 20.
  for (const Case c : {Case{2, 20}, Case{16, 10}, Case{0, 0}, Case{18, 20}}) {
    row->setGravity(c.gravity);
    EXPECT_FLOAT_EQ(a->getPositionY(), c.y) << c.gravity;
  }

  LinearLayout* column = LinearLayout::create();
  column->setOrientation(LinearLayout::kVertical);
  CCNode* top = box(40, 10);
  CCNode* bottom = box(20, 10);
  column->addChild(top);
  column->addChild(bottom);
  EXPECT_FLOAT_EQ(bottom->getPositionY(), 0);
  EXPECT_FLOAT_EQ(top->getPositionY(), 10) << "the first child ends on top";
  // (40 - 20) / 2 = 10 across the wider top child.
  EXPECT_FLOAT_EQ(bottom->getPositionX(), 10) << "centred by default";
  column->removeChild(top, true);
  // Removing a child lays the column out again, shrinking its width to the remaining 20.
  EXPECT_FLOAT_EQ(column->getContentSize().width, 20);
}

TEST_F(ToolkitTest, ShortenNameCountsDisplayBytesAndKeepsCharactersWhole) {
  struct Case {
    const char* name;
    int max;
    const char* out;
  };
  // A limit of 0 still yields the two dots, and empty text stays empty.
  const Case cases[] = {
      {"Anna", 15, "Anna"},
      {"abcdefghijklmnopqrstuvwxyz", 15, "abcdefghijk.."},
      {"Abcdefghijklmnopqrstuvwxyz", 15, "Abcdefgh.."},
      {"张三", 15, "张三"},
      {"一二三四五六七八", 15, "一二三四五.."},
      {"ab一二三四五六七八", 15, "ab一二三四.."},
      // The byte count would end inside the third character: cut before it.
      {"ab一二三四五", 10, "ab一二.."},
      {"", 15, ""},
      {"abc", 0, ".."},
  };
  for (const Case& c : cases) EXPECT_EQ(StringUtils::shortenName(c.name, c.max), c.out) << c.name;
}

TEST_F(ToolkitTest, OneWaitingDialogSpinsOnce) {
  CountingDialogListener l;
  CustomDialogFactory::dismissWaitingDialog(scene);  // never shown: nothing
  CustomDialogFactory::showWaitingDialog(scene, &l, &l);
  // A second show with other listeners adds no second dialog.
  CustomDialogFactory::showWaitingDialog(scene, nullptr, nullptr);
  int waiting = 0;
  for (CCNode* child : scene->getChildren()) waiting += child->getTag() == CustomDialogFactory::kWaitingDialogTag;
  EXPECT_EQ(waiting, 1);
  auto* dialog = dynamic_cast<Dialog*>(scene->getChildByTag(CustomDialogFactory::kWaitingDialogTag));
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->getContent()->numberOfRunningActions(), 1u);
  EXPECT_EQ(l.shows, 1) << "the first listeners stay, told once";
  pass(0.5);
  pass(0.5);
  // Two half-second passes leave the spinner at 180 degrees modulo 360.
  EXPECT_FLOAT_EQ(std::fmod(dialog->getContent()->getRotation(), 360.0f), 180);
  CustomDialogFactory::dismissWaitingDialog(scene);
  // Dismissal hides the dialog and stops the spin.
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->getContent()->numberOfRunningActions(), 0u);
  EXPECT_EQ(dialog->getParent(), scene) << "kept for the next time";
}

TEST_F(ToolkitTest, GameOverStampOnlyForANewRecord) {
  Dialog* plain = CustomDialogFactory::createGameOverDialog(scene, 120, 300, 500, 0, 2);
  EXPECT_EQ(plain->getContent()->getChildrenCount(), 8u);
  EXPECT_TRUE(audioLog().empty());

  // The stamp sound is played while the record dialog is built, before show; the plain dialog
  // played none.
  Dialog* record = CustomDialogFactory::createGameOverDialog(scene, 520, 520, 520, 1, 1);
  EXPECT_EQ(record->getContent()->getChildrenCount(), 9u);
  EXPECT_EQ(audioLog(), std::vector<std::string>{"playEffect sound/stamp_on.wav loop=0"});
  // Landing: hidden at first, then full size and fully opaque after 0.4 s.
  record->show();
  // The stamp is the record dialog's extra ninth child, added last.
  CCNode* stamp = record->getContent()->getChildren().back();
  // Right after show the stamp stands at twice its size.
  EXPECT_FLOAT_EQ(stamp->getScale(), 2);
  run(0.5);
  EXPECT_TRUE(stamp->isVisible());
  EXPECT_FLOAT_EQ(stamp->getScale(), 1);
  EXPECT_EQ(stamp->getOpacity(), 255);
}

}  // namespace
