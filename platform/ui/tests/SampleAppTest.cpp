// A small app driven as a person would use it: a home screen whose button pushes a compose screen;
// typing into a field whose delegate refuses digits; an alert whose button sends the text back to
// the home screen, where it fades in; and a list screen scrolled to read its rows.

#include <gtest/gtest.h>

#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/UITester.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

using namespace platform;

namespace {

std::shared_ptr<Button> makeButton(const std::string& title, const Rect& frame) {
  auto b = Button::buttonWithType(ButtonType::RoundedRect);
  b->setFrame(frame);
  b->setTitle(title, ControlState::Normal);
  return b;
}

class HomeScreen;

class ComposeScreen : public ViewController, public TextFieldDelegate, public AlertViewDelegate {
 public:
  explicit ComposeScreen(std::weak_ptr<HomeScreen> home) : home_(std::move(home)) { setTitle("写留言"); }
  void viewDidLoad() override;
  bool textFieldShouldChangeCharactersInRangeReplacementString(TextField&, TextRange, const std::string& s) override {
    return s.find_first_of("0123456789") == std::string::npos;
  }
  void alertViewClickedButtonAtIndex(AlertView& alert, int64_t index) override;

  std::shared_ptr<TextField> field;

 private:
  std::weak_ptr<HomeScreen> home_;
};

class HomeScreen : public ViewController {
 public:
  HomeScreen() { setTitle("小屋"); }
  void viewDidLoad() override {
    view()->setBackgroundColor(Color::whiteColor());
    status = std::make_shared<Label>(Rect(20, 20, 280, 30));
    status->setText("还没有留言");
    view()->addSubview(status);
    auto write = makeButton("写留言", Rect(20, 80, 120, 44));
    std::weak_ptr<ViewController> self = sharedController();
    write->addTarget(this, [self](const std::shared_ptr<Control>&) {
      auto home = std::static_pointer_cast<HomeScreen>(self.lock());
      if (!home) return;
      home->navigationController()->pushViewController(
          std::make_shared<ComposeScreen>(std::static_pointer_cast<HomeScreen>(home)), true);
    }, ControlEvents::TouchUpInside);
    view()->addSubview(write);
  }
  void showSent(const std::string& text) {
    status->setText("已发送：" + text);
    status->setAlpha(0);
    View::animateWithDuration(0.3, [this] { status->setAlpha(1); });
  }
  std::shared_ptr<Label> status;
};

void ComposeScreen::viewDidLoad() {
  field = std::make_shared<TextField>(Rect(20, 20, 280, 31));
  field->setPlaceholder("说点什么");
  field->setDelegate(std::dynamic_pointer_cast<TextFieldDelegate>(sharedController()));
  view()->addSubview(field);
  auto send = makeButton("发送", Rect(20, 70, 120, 44));
  std::weak_ptr<ViewController> self = sharedController();
  send->addTarget(this, [self](const std::shared_ptr<Control>&) {
    auto screen = std::static_pointer_cast<ComposeScreen>(self.lock());
    if (!screen) return;
    auto alert = std::make_shared<AlertView>("提示", "确定发送？", std::dynamic_pointer_cast<AlertViewDelegate>(screen), "取消",
                                             std::vector<std::string>{"发送"});
    alert->show();
  }, ControlEvents::TouchUpInside);
  view()->addSubview(send);
}

void ComposeScreen::alertViewClickedButtonAtIndex(AlertView& alert, int64_t index) {
  if (index == alert.cancelButtonIndex()) return;
  if (auto home = home_.lock()) home->showSent(field->text());
  navigationController()->popViewControllerAnimated(true);
}

class ListScreen : public ViewController, public TableViewDataSource {
 public:
  void loadView() override {
    table = std::make_shared<TableView>(Rect(0, 0, 320, 460));
    table->setDataSource(std::dynamic_pointer_cast<TableViewDataSource>(sharedController()));
    setView(table);
  }
  int64_t tableViewNumberOfRowsInSection(TableView&, int64_t) override { return 50; }
  std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& t, const IndexPath& p) override {
    auto cell = t.dequeueReusableCellWithIdentifier("record");
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "record");
    cell->textLabel()->setText("记录 " + std::to_string(p.row + 1));
    return cell;
  }
  std::shared_ptr<TableView> table;
};

}  // namespace

TEST(SampleApp, APersonWritesANoteThroughAScreenStackAndAnAlert) {
  UITester t;
  auto home = std::make_shared<HomeScreen>();
  auto nav = std::make_shared<NavigationController>(home);
  nav->setNavigationBarHidden(true);
  t.setRootViewController(nav);
  ASSERT_TRUE(t.findByText("还没有留言"));

  // Tap the button: the compose screen slides in.
  ASSERT_TRUE(t.tapText("写留言"));
  EXPECT_EQ(nav->viewControllers().size(), 2u);
  t.pump(NavigationController::kTransitionDuration);
  auto compose = std::dynamic_pointer_cast<ComposeScreen>(nav->topViewController());
  ASSERT_TRUE(compose);
  EXPECT_FALSE(t.findByText("还没有留言"));

  // Type: the digit is refused by the delegate.
  EXPECT_EQ(t.typeText(compose->field, "我想你2了"), 4);
  EXPECT_EQ(compose->field->text(), "我想你了");

  // Send: the alert asks; the person picks "发送".
  ASSERT_TRUE(t.tapText("发送"));
  ASSERT_TRUE(t.visibleAlert());
  EXPECT_EQ(t.visibleAlert()->message(), "确定发送？");
  ASSERT_TRUE(t.tapAlertButton("发送"));
  // The note starts fading in at once; the screen slides back meanwhile.
  EXPECT_EQ(home->status->layer()->animationKeys(), (std::vector<std::string>{"opacity"}));
  t.pump(0.15);
  double shown = std::get<double>(*home->status->layer()->presentationValue("opacity"));
  EXPECT_GT(shown, 0);
  EXPECT_LT(shown, 1);
  t.pump(NavigationController::kTransitionDuration);
  EXPECT_EQ(nav->topViewController(), home);
  EXPECT_FALSE(compose->field->isEditing());  // the field left the window with its screen

  auto status = std::static_pointer_cast<Label>(t.findByText("已发送：我想你了"));
  ASSERT_TRUE(status);
  EXPECT_EQ(status->alpha(), 1);
  EXPECT_TRUE(t.pumpAndSettle());
  EXPECT_TRUE(status->layer()->animationKeys().empty());
  // The dump shows the label as a person reads it.
  EXPECT_NE(t.dump().find("Label (20, 20, 280, 30) text=\"已发送：我想你了\""), std::string::npos) << t.dump();
}

TEST(SampleApp, APersonScrollsAListAndReadsItsVisibleRows) {
  UITester t;
  auto list = std::make_shared<ListScreen>();
  auto nav = std::make_shared<NavigationController>(list);
  t.setRootViewController(nav);
  // The bar takes 44 of 460 points: 416 points of 44-point rows.
  EXPECT_EQ(list->table->indexPathsForVisibleRows().size(), 10u);
  EXPECT_TRUE(t.findByText("记录 1"));

  t.drag(list->table, {0, -440});
  EXPECT_EQ(list->table->contentOffset().y, 440);
  EXPECT_TRUE(t.findByText("记录 11"));
  EXPECT_FALSE(t.findByText("记录 10"));
  auto texts = t.visibleTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "记录 20"), texts.end());
  EXPECT_EQ(std::find(texts.begin(), texts.end(), "记录 21"), texts.end());

  // A strong fling ends at the bottom: the last rows show.
  t.drag(list->table, {0, -600}, true);
  t.pump(1);
  EXPECT_EQ(list->table->contentOffset().y, 50 * 44 - 416);
  EXPECT_TRUE(t.findByText("记录 50"));
}
