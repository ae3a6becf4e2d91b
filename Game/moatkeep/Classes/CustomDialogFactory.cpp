/*
 * Builds the game's dialogs from shared pieces. Helpers make sprites, atlas numbers and the
 * nine-slice panel, and substitute empty nodes when a frame or font cannot be made. Rows and
 * columns are LinearLayouts. Most dialogs start from createBaseDialog (a panel plus a full-window
 * dim) or from Dialog::create with buttons, then set a title, content and buttons in slots 0 and 1
 * and place them relative to the dialog. The waiting dialog is kept as a tagged child of its
 * parent and reused across show and dismiss.
 */
#include "Game/moatkeep/Classes/CustomDialogFactory.h"

#include <cassert>
#include <string>

#include "Game/moatkeep/Classes/AppDelegate.h"
#include "Game/moatkeep/Classes/GameSound.h"
#include "Game/moatkeep/Classes/component/LinearLayout.h"
#include "Game/moatkeep/Classes/component/MenuItemFactory.h"

using namespace cocos2d;
using cocos2d::extension::CCScale9Sprite;

namespace {

// The colour and opacity given to the pause and game-over dialogs; the dim layer uses the same
// values.
const ccColor3B kDialogFactoryTint = {156, 215, 231};
constexpr unsigned char kDialogFactoryTintOpacity = 204;

// Falls back to an empty sprite, so callers can position and add the result without a null check.
CCSprite* dialogFactorySprite(const std::string& name) {
  CCSprite* sprite = CCSprite::createWithSpriteFrameName(name.c_str());
  return sprite ? sprite : CCSprite::create();
}

// Any gender other than 1 takes the girl suffix. ("title", 1) gives "title_for_boy", while
// ("title", 2) or ("title", 0) gives "title_for_girl".
std::string dialogFactoryGendered(const std::string& stem, int gender, const char* boy = "_for_boy",
                                  const char* girl = "_for_girl") {
  return stem + (gender == 1 ? boy : girl);
}

CCNode* dialogFactoryNumber(int value) {
  // Sixteen bytes fit any int in decimal, with its sign and terminator.
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  // The atlas font is read from a plist; on failure an empty node stands in for the number.
  CCLabelAtlas* label = CCLabelAtlas::create(text, "bmp_font_passmark.plist");
  return label ? static_cast<CCNode*>(label) : CCNode::create();
}

CCScale9Sprite* dialogFactoryPanel(float height) {
  CCSpriteFrame* frame = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName("bg_dialog");
  // The rect is the stretchable centre of the bg_dialog frame. The panel is 446 wide at the given
  // height and is null if it cannot be created.
  CCScale9Sprite* panel = CCScale9Sprite::createWithSpriteFrame(frame, CCRectMake(46, 44, 48, 18));
  if (panel) panel->setPreferredSize(CCSize(446, height));
  return panel;
}

LinearLayout* dialogFactoryRow(std::initializer_list<CCNode*> nodes) {
  // Keeps LinearLayout's default orientation; only the column sets kVertical.
  LinearLayout* row = LinearLayout::create();
  for (CCNode* node : nodes) row->addChild(node);
  return row;
}

LinearLayout* dialogFactoryColumn(std::initializer_list<CCNode*> nodes) {
  LinearLayout* column = LinearLayout::create();
  column->setOrientation(LinearLayout::kVertical);
  for (CCNode* node : nodes) column->addChild(node);
  return column;
}

void dialogFactoryAddDim(Dialog* dialog) {
  const CCSize win = CCDirector::sharedDirector()->getWinSize();
  // Covers the whole window in the tint colour at opacity 204.
  CCLayerColor* dim = CCLayerColor::create(ccc4(156, 215, 231, 204), win.width, win.height);
  const CCSize size = dialog->getContentSize();
  const CCPoint p = dialog->getPosition();
  // Offsets by half the dialog's size minus its position, so for a dialog anchored at its centre
  // the layer's origin lands on the window origin. For example, a 446 x 295 dialog at (320, 480)
  // puts the layer at (-97, -332.5), which is world (0, 0).
  dim->setPosition(ccp(size.width / 2 - p.x, size.height / 2 - p.y));
  // The z of -2 keeps the dim behind children at higher z, and kDimLayerTag lets
  // createLevelUpDialog find it and remove it.
  dialog->addChild(dim, -2, CustomDialogFactory::kDimLayerTag);
}

void dialogFactoryTint(Dialog* dialog) {
  dialog->setOpacity(kDialogFactoryTintOpacity);
  dialog->setColor(kDialogFactoryTint);
}

}  // namespace

CCMenuItemSprite* CustomDialogFactory::createButton(const char* caption, const char* background) {
  const CCSize size(245, 100);
  // The normal and selected images are built separately because a node can have only one parent.
  return MenuItemFactory::createZoomMenu(makeButtonImage(caption, background, size),
                                         makeButtonImage(caption, background, size), 1.1f);
}

Dialog* CustomDialogFactory::createBaseDialog(CCNode* parent) {
  Dialog* dialog = Dialog::create(parent, nullptr, nullptr, nullptr);
  dialog->setBackground(dialogFactoryPanel(295));
  dialogFactoryAddDim(dialog);
  return dialog;
}

LabelDialog* CustomDialogFactory::createMessageDialog(CCNode* parent) {
  LabelDialog* dialog = LabelDialog::create(parent, nullptr, nullptr, nullptr);
  dialog->setBackground(dialogFactoryPanel(295));
  dialogFactoryAddDim(dialog);
  // Both labels start empty.
  CCLabelTTF* title = CCLabelTTF::create("", "Arial", 38);
  title->setColor(ccBLACK);
  CCLabelTTF* content = CCLabelTTF::create("", "Arial", 38);
  content->setColor(ccBLACK);
  dialog->setTitleLabel(title);
  dialog->setContentLabel(content);
  return dialog;
}

namespace {
LabelDialog* dialogFactoryMessage(CCNode* parent, const std::string& message, CCMenuItemSprite* b0,
                                  CCMenuItemSprite* b1) {
  LabelDialog* dialog = CustomDialogFactory::createMessageDialog(parent);
  dialog->setMessage(message.c_str());
  // Buttons are aligned 30 apart only when both exist. The alert passes b0 as null, which leaves
  // its single button in slot 1.
  if (b0 && b1) dialog->alignButtonsHorizontally(30);
  dialog->setButton(b0, 0);
  dialog->setButton(b1, 1);
  dialog->setTitlePosition(ccp(0.5f, 0.7f));
  dialog->setButtonsPosition(ccp(0.5f, -0.25f));
  return dialog;
}
}  // namespace

LabelDialog* CustomDialogFactory::createRetryDialog(CCNode* parent, const std::string& message) {
  return dialogFactoryMessage(parent, message, createButton("cap_retry", "bg_red"),
                              createButton("cap_cancel", "bg_yellow"));
}

LabelDialog* CustomDialogFactory::createConfirmDialog(CCNode* parent, const std::string& message) {
  return dialogFactoryMessage(parent, message, createButton("cap_ok", "bg_red"),
                              createButton("cap_cancel", "bg_yellow"));
}

LabelDialog* CustomDialogFactory::createAlertDialog(CCNode* parent, const std::string& message) {
  return dialogFactoryMessage(parent, message, nullptr, createButton("cap_ok", "bg_red"));
}

Dialog* CustomDialogFactory::createLevelUpDialog(CCNode* parent, int levelNumber, int passMark, int gender) {
  Dialog* dialog = createBaseDialog(parent);
  // The level-up dialog has no dim: the one createBaseDialog added is removed by its tag.
  dialog->removeChildByTag(kDimLayerTag, true);
  dialog->setTitle(dialogFactorySprite(dialogFactoryGendered("title", gender)));
  // The second row's last sprite uses the _boy/_girl suffixes instead of the default
  // _for_boy/_for_girl.
  LinearLayout* row1 = dialogFactoryRow(
      {dialogFactorySprite("word_prefix"), dialogFactoryNumber(levelNumber), dialogFactorySprite("word_level")});
  LinearLayout* row2 = dialogFactoryRow(
      {dialogFactorySprite("label_levelup_conditionA"), dialogFactoryNumber(passMark),
       dialogFactorySprite(dialogFactoryGendered("label_levelup_conditionB", gender, "_boy", "_girl"))});
  // Tags 1 and 2 identify the two rows inside the column.
  row1->setTag(1);
  row2->setTag(2);
  LinearLayout* content = dialogFactoryColumn({row1, row2});
  // Anchored at its centre with the anchor honoured, so the content is positioned by its middle.
  content->setAnchorPoint(ccp(0.5f, 0.5f));
  content->ignoreAnchorPointForPosition(false);
  dialog->setContent(content);
  return dialog;
}

Dialog* CustomDialogFactory::createPassDialog(CCNode* parent, int levelNumber, int levelScore, int totalScore,
                                              int gender) {
  Dialog* dialog = createBaseDialog(parent);
  LinearLayout* title = dialogFactoryColumn(
      {dialogFactorySprite(dialogFactoryGendered("img_win", gender)), dialogFactorySprite("title_levelup")});
  // Anchored at bottom centre, so the title stack extends upward from the point setTitlePosition
  // gives.
  title->setAnchorPoint(ccp(0.5f, 0));
  title->ignoreAnchorPointForPosition(false);
  dialog->setTitle(title);
  LinearLayout* content = dialogFactoryColumn(
      {dialogFactoryRow({dialogFactorySprite("label_level_scoreA"), dialogFactoryNumber(levelNumber),
                         dialogFactorySprite("label_level_scoreB"), dialogFactoryNumber(levelScore)}),
       dialogFactoryRow({dialogFactorySprite("label_total_score"), dialogFactoryNumber(totalScore)})});
  content->setAnchorPoint(ccp(0.5f, 0.5f));
  content->ignoreAnchorPointForPosition(false);
  dialog->setContent(content);
  // Only slot 1 gets a button; slot 0 stays empty.
  dialog->setButton(createButton("cap_next_level", "bg_red"), 1);
  dialog->setButtonsPosition(ccp(0.5f, -0.25f));
  dialog->setTitlePosition(ccp(0.5f, 0.75f));
  dialog->setContentPosition(ccp(0.5f, 0.5f));
  return dialog;
}

Dialog* CustomDialogFactory::createLoseDialog(CCNode* parent, int gender) {
  Dialog* dialog = createBaseDialog(parent);
  LinearLayout* title = dialogFactoryColumn(
      {dialogFactorySprite(dialogFactoryGendered("img_lose", gender)), dialogFactorySprite("title_lose")});
  title->setAnchorPoint(ccp(0.5f, 0));
  title->ignoreAnchorPointForPosition(false);
  dialog->setTitle(title);
  dialog->setContent(dialogFactorySprite(dialogFactoryGendered("msg_lose", gender)));
  dialog->setButton(createButton("cap_stop", "bg_yellow"), 1);
  dialog->setTitlePosition(ccp(0.5f, 0.75f));
  dialog->setContentPosition(ccp(0.5f, 0.5f));
  return dialog;
}

Dialog* CustomDialogFactory::createFailedDialog(CCNode* parent, int achieved, int passMark, int gender,
                                                int canRestart) {
  // Starts as the lose dialog, then replaces its content and buttons.
  Dialog* dialog = createLoseDialog(parent, gender);
  // A canRestart of 1 puts a restart button in slot 0; any other value clears slot 0.
  if (canRestart == 1) {
    dialog->setButton(createButton("cap_restart", "bg_red"), 0);
    dialog->setButtonsPosition(ccp(0.5f, -0.25f));
  } else {
    dialog->setButton(nullptr, 0);
  }
  dialog->setButton(createButton("cap_stop", "bg_yellow"), 1);
  // The last row shows the shortfall passMark - achieved, so a pass mark of 20 with 14 achieved
  // shows 6.
  LinearLayout* content = dialogFactoryColumn(
      {dialogFactorySprite("label_pity"),
       dialogFactoryRow(
           {dialogFactorySprite("label_conditionA"), dialogFactoryNumber(passMark), dialogFactorySprite("word_count")}),
       dialogFactoryRow({dialogFactorySprite("label_lack"), dialogFactoryNumber(passMark - achieved),
                         dialogFactorySprite("word_count")})});
  content->ignoreAnchorPointForPosition(false);
  content->setAnchorPoint(ccp(0.5f, 0.5f));
  dialog->setContent(content);
  // Buttons are aligned horizontally, 30 apart, after both slots are set.
  dialog->alignButtonsHorizontally(30);
  return dialog;
}

Dialog* CustomDialogFactory::createPauseDialog(CCNode* parent) {
  // Continue and stop are passed straight to Dialog::create rather than set by slot.
  Dialog* dialog =
      Dialog::create(parent, createButton("cap_continue", "bg_red"), createButton("cap_stop", "bg_yellow"), nullptr);
  dialog->alignButtonsVertically(30);
  dialogFactoryTint(dialog);
  // Laid out here; no other factory in this file calls layout().
  dialog->layout();
  return dialog;
}

Dialog* CustomDialogFactory::createGameOverDialog(CCNode* parent, int score, int weekMax, int historyMax, int newRecord,
                                                  int friendRank) {
  Dialog* dialog = Dialog::create(parent, createButton("cap_back_home", "bg_red"),
                                  createButton("cap_peacock", "bg_yellow"), nullptr);
  dialog->alignButtonsVertically(15);
  dialogFactoryTint(dialog);

  CCNode* content = CCNode::create();
  content->setAnchorPoint(ccp(0.5f, 0.5f));
  CCSprite* over = dialogFactorySprite("bg_over");
  // The content is as wide as bg_over and 25 shorter.
  content->setContentSize(CCSize(over->getContentSize().width, over->getContentSize().height - 25));
  // Places a node at fractions of the content's size: in a 400 x 300 content, (0.5, 0.86) is (200,
  // 258).
  auto at = [content](CCNode* node, float fx, float fy, int z) {
    node->setPosition(ccp(fx * content->getContentSize().width, fy * content->getContentSize().height));
    content->addChild(node, z);
  };
  // Makes an atlas label from the given glyph map, glyph size and first character; an empty node
  // replaces one that fails to load.
  auto number = [](int value, const char* map, unsigned w, unsigned h, char first) -> CCNode* {
    CCLabelAtlas* label =
        CCLabelAtlas::create(std::to_string(value).c_str(), map, w, h, static_cast<unsigned char>(first));
    return label ? static_cast<CCNode*>(label) : CCNode::create();
  };
  // The score and the weekly and all-time bests share the 32 x 50 map starting at '/', while the
  // rank uses its own 30 x 40 map starting at ','.
  CCNode* scoreLabel = number(score, "bmp_font_passmark.png", 32, 50, '/');
  scoreLabel->setAnchorPoint(ccp(0.5f, 0.5f));
  scoreLabel->setScale(1.4f);
  CCNode* week = number(weekMax, "bmp_font_passmark.png", 32, 50, '/');
  week->setAnchorPoint(ccp(0, 0.5f));
  CCNode* history = number(historyMax, "bmp_font_passmark.png", 32, 50, '/');
  history->setAnchorPoint(ccp(0, 0.5f));
  CCNode* rank = number(friendRank, "number_rank.png", 30, 40, ',');
  rank->setAnchorPoint(ccp(0, 0.5f));
  CCScale9Sprite* panel = dialogFactoryPanel(240);
  at(over, 0.5f, 0.86f, 1);
  // The panel is skipped if it could not be made. At z -1 it draws under bg_over at 1, the info
  // labels at 2 and the numbers at 5.
  if (panel) at(panel, 0.5f, 0.3f, -1);
  at(dialogFactorySprite("label_info_gameover1"), 0.41f, 0.32f, 2);
  at(dialogFactorySprite("label_info_gameover2"), 0.44f, 0.14f, 2);
  at(scoreLabel, 0.5f, 0.61f, 5);
  at(week, 0.57f, 0.37f, 5);
  at(history, 0.57f, 0.27f, 5);
  at(rank, 0.62f, 0.14f, 5);
  // A newRecord of 1 adds the stamp; any other value leaves it out.
  if (newRecord == 1) {
    CCSprite* stamp = dialogFactorySprite("img_new_record");
    stamp->setScale(2);
    stamp->setVisible(false);
    at(stamp, 0.88f, 0.55f, 5);
    // The stamp stays hidden and at scale 2 until the sequence runs. It is then made transparent
    // and shown, and over 0.4 s it fades in and shrinks to scale 1, both eased in at rate 2.7.
    stamp->runAction(CCSequence::create(CCFadeOut::create(0), CCShow::create(),
                                        CCSpawn::create(CCEaseIn::create(CCFadeIn::create(0.4f), 2.7f),
                                                        CCEaseIn::create(CCScaleTo::create(0.4f, 1), 2.7f), nullptr),
                                        nullptr));
    // The sound plays at once, together with the start of the stamp animation.
    GameSound::playStampEffect();
  }
  dialog->setContent(content);
  return dialog;
}

void CustomDialogFactory::showWaitingDialog(CCNode* parent, OnShowListener* onShow, OnDismissListener* onDismiss) {
  assert(parent && "Game/moatkeep/Classes/CustomDialogFactory: __null != parent");
  // The asserts catch a null in debug builds, and the returns stop release builds from
  // dereferencing it.
  if (!parent) return;
  // Reuses a waiting dialog already on parent under kWaitingDialogTag. Listeners are attached only
  // when the dialog is created here, so listeners passed on later calls are not applied.
  auto* dialog = dynamic_cast<Dialog*>(parent->getChildByTag(kWaitingDialogTag));
  if (!dialog) {
    dialog = Dialog::create(parent, nullptr, nullptr, nullptr);
    assert(dialog && "Game/moatkeep/Classes/CustomDialogFactory: __null != dialog");
    dialog->setTag(kWaitingDialogTag);
    dialog->setContent(dialogFactorySprite("loading"));
    dialog->showListener = onShow;
    dialog->dismissListener = onDismiss;
  }
  dialog->show();
  CCNode* msg = dialog->getContent();
  assert(msg && "Game/moatkeep/Classes/CustomDialogFactory: __null != msg");
  if (!msg) return;
  // Stopping first keeps repeated shows from stacking rotations. The spin is 90 degrees per 0.5 s,
  // a full turn every 2 s.
  msg->stopAllActions();
  msg->runAction(CCRepeatForever::create(CCRotateBy::create(0.5f, 90)));
}

void CustomDialogFactory::dismissWaitingDialog(CCNode* parent) {
  assert(parent && "Game/moatkeep/Classes/CustomDialogFactory: __null != parent");
  if (!parent) return;
  auto* dialog = dynamic_cast<Dialog*>(parent->getChildByTag(kWaitingDialogTag));
  // Does nothing when parent has no waiting dialog.
  if (!dialog) return;
  CCNode* msg = dialog->getContent();
  assert(msg && "Game/moatkeep/Classes/CustomDialogFactory: NULL != msg");
  // The spin stops before the dialog is dismissed.
  if (msg) msg->stopAllActions();
  dialog->dismiss();
}
