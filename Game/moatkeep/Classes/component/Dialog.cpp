/*
 * Builds a panel that starts hidden and centred, with one menu for its button row. Each setter
 * swaps the title, content, background or a button and then re-runs layout, which stacks the
 * present rows around the panel's centre. show attaches the dialog to its host when it has no
 * parent and makes it visible, and dismiss hides it and detaches it only when auto-removal was
 * asked. Visibility changes reach the listeners through setVisible, and button taps arrive through
 * a retained MenuTarget that calls onButtonClick.
 */
#include "Game/moatkeep/Classes/component/Dialog.h"

#include <cassert>

#include "Game/engine/CCCreate.h"
#include "Game/moatkeep/Classes/GeometryUtils.h"
#include "Game/moatkeep/Classes/VisibleRect.h"

using namespace cocos2d;

Dialog* Dialog::create(CCNode* host, CCMenuItemSprite* b0, CCMenuItemSprite* b1, CCMenuItemSprite* b2) {
  auto* dialog = new Dialog();
  return finishCreate(dialog, dialog->init(host, b0, b1, b2));
}

// Clearing the target first means any button that still retains it calls nothing once this dialog
// is freed.
Dialog::~Dialog() {
  if (buttonTarget_) {
    buttonTarget_->clear();
    buttonTarget_->release();
  }
}

bool Dialog::init() {
  return init(nullptr, nullptr, nullptr, nullptr);
}

bool Dialog::init(CCNode* host, CCMenuItemSprite* b0, CCMenuItemSprite* b1, CCMenuItemSprite* b2) {
  if (!CCLayerColor::initWithColor(ccc4(0, 0, 0, 0))) return false;
  setAnchorPoint(ccp(0.5f, 0.5f));
  ignoreAnchorPointForPosition(false);
  host_ = host;
  // MenuTarget::create autoreleases, so the target is retained here and released in the
  // destructor; the lambda captures this, which is why the destructor clears it.
  buttonTarget_ = MenuTarget::create([this](CCObject* sender) { onButtonClick(sender); });
  buttonTarget_->retain();
  // With a host the position is the host's centre in host coordinates, which fits once show makes
  // it the host's child; without one it is the centre of the visible rectangle.
  if (host) {
    setPosition(ccp(host->getContentSize().width / 2, host->getContentSize().height / 2));
  } else {
    setPosition(VisibleRect::center());
  }
  setVisible(false);
  menu_ = CCMenu::create();
  menu_->setPosition(CCPointZero);
  addChild(menu_);
  setButton(b0, 0);
  setButton(b1, 1);
  setButton(b2, 2);
  menu_->alignItemsHorizontally();
  return true;
}

void Dialog::setTitle(CCNode* node) {
  if (title_) removeChild(title_, true);
  title_ = node;
  if (node) addChild(node);
  layout();
}

void Dialog::setContent(CCNode* node) {
  if (content_) removeChild(content_, true);
  content_ = node;
  if (node) addChild(node);
  layout();
}

void Dialog::setBackground(CCNode* node) {
  if (background_) removeChild(background_, true);
  background_ = nullptr;
  if (!node) return;
  background_ = node;
  // The background fixes the dialog's content size, so layout centres the rows inside it; z order
  // -1 keeps it behind the rows.
  setContentSize(node->getContentSize());
  layout();
  addChild(node, -1);
}

void Dialog::setButton(CCMenuItemSprite* item, int slot) {
  if (slot < 0 || slot >= kButtonSlots) return;
  if (CCMenuItemSprite* old = buttons_[slot]) {
    // The replaced item loses its target before removal, so it can no longer reach onButtonClick.
    old->setTarget(nullptr, nullptr);
    menu_->removeChild(old, true);
  }
  buttons_[slot] = item;
  if (item) {
    menu_->addChild(item);
    item->setTarget(buttonTarget_, menu_selector(MenuTarget::invoke));
  }
  // Re-aligns with the orientation and padding chosen last, so a button set later joins the row
  // the same way.
  if (buttonsVertical_) {
    menu_->alignItemsVerticallyWithPadding(buttonPadding_);
  } else {
    menu_->alignItemsHorizontallyWithPadding(buttonPadding_);
  }
  layout();
}

// Does not call layout, so rows keep using the previous button-row height until the next setter
// runs.
void Dialog::alignButtonsVertically(float padding) {
  buttonsVertical_ = true;
  buttonPadding_ = padding;
  menu_->alignItemsVerticallyWithPadding(padding);
}

void Dialog::alignButtonsHorizontally(float padding) {
  buttonsVertical_ = false;
  buttonPadding_ = padding;
  menu_->alignItemsHorizontallyWithPadding(padding);
}

// Row 0 is the title, 1 the content and 2 the button menu; the point is a fraction of the content
// size, since layout multiplies x by the width and y by the height.
void Dialog::setRowPosition(int row, const CCPoint& p) {
  if (!rowPositions_[row]) rowPositions_[row] = std::make_unique<CCPoint>(p);
  CCNode* nodes[3] = {title_, content_, menu_};
  if (nodes[row]) layout();
}

void Dialog::setTitlePosition(const CCPoint& p) {
  setRowPosition(0, p);
}
void Dialog::setContentPosition(const CCPoint& p) {
  setRowPosition(1, p);
}
void Dialog::setButtonsPosition(const CCPoint& p) {
  setRowPosition(2, p);
}

void Dialog::layout() {
  const float w = getContentSize().width;
  const float h = getContentSize().height;
  if (background_) {
    background_->ignoreAnchorPointForPosition(false);
    background_->setAnchorPoint(ccp(0.5f, 0.5f));
    background_->setPosition(ccp(w / 2, h / 2));
  }
  CCNode* rows[3] = {title_, content_, menu_};
  float heights[3] = {};
  int present = 0;
  float total = 0;
  for (int r = 0; r < 3; ++r) {
    if (!rows[r]) continue;
    // A menu's own content size does not follow its items, so the button row's height comes from
    // the items' bounds.
    const float contentHeight =
        r == 2 ? GeometryUtils::menuItemsBounds(menu_).size.height : rows[r]->getContentSize().height;
    heights[r] = contentHeight * rows[r]->getScaleY();
    total += heights[r];
    ++present;
  }
  if (present > 1) total += rowGap_ * static_cast<float>(present - 1);
  // Rows stack downward from half the total above the centre. Example: h = 200, title 40, content
  // 80, buttons 50, gap 5: total 180, top 190; the title is centred at 170, the content at 105 and
  // the buttons at 35.
  float top = total / 2 + h / 2;
  for (int r = 0; r < 3; ++r) {
    if (!rows[r]) continue;
    // A fixed position overrides stacking for that row only; the row still uses up its height, so
    // the other rows keep their places.
    if (rowPositions_[r]) {
      rows[r]->setPosition(ccp(rowPositions_[r]->x * w, rowPositions_[r]->y * h));
    } else {
      rows[r]->setPosition(ccp(w / 2, top - heights[r] / 2));
    }
    top -= heights[r] + rowGap_;
  }
}

void Dialog::show(bool autoRemove) {
  // Attached only when it has no parent, at a high z order so it draws above the host's other
  // children; without a host nothing attaches it here.
  if (!getParent() && host_) host_->addChild(this, kHostZOrder);
  setVisible(true);
  autoRemove_ = autoRemove;
}

void Dialog::dismiss() {
  // The parent may hold the last reference: keep this dialog alive until the call is over.
  retain();
  setVisible(false);
  if (autoRemove_ && getParent()) removeFromParent();
  release();
}

void Dialog::setVisible(bool visible) {
  // Counted before the change test, so a repeat show of a visible dialog still bumps showings_.
  if (visible) ++showings_;
  // Listeners hear of each change once: showing a dialog already up, or dismissing one already
  // down, is not a new showing or dismissal (a scene counting its open dialogs stays right).
  const bool changed = visible != isVisible();
  CCLayerColor::setVisible(visible);
  if (!changed) return;
  if (visible) {
    if (showListener) showListener->onShow(this);
  } else if (dismissListener) {
    dismissListener->onDismiss(this);
  }
}

void Dialog::onButtonClick(CCObject* sender) {
  assert(sender && "Game/moatkeep/Classes/component/Dialog: NULL != pSender");
  if (!sender) return;
  // Held for the whole handler, because dismiss or a listener may drop the last outside reference.
  retain();
  // Without a click listener, any button dismisses the dialog.
  if (!clickListener) {
    dismiss();
  } else {
    for (int slot = 0; slot < kButtonSlots; ++slot) {
      // Buttons are matched by pointer; a sender that is none of them does nothing.
      if (buttons_[slot] != sender) continue;
      // Shown again from the click (a retry whose call failed at once): the new showing stands.
      const unsigned int showings = showings_;
      if (clickListener->onClick(this, slot) && showings_ == showings) dismiss();
      break;
    }
  }
  release();
}

LabelDialog* LabelDialog::create(CCNode* host, CCMenuItemSprite* b0, CCMenuItemSprite* b1, CCMenuItemSprite* b2) {
  auto* dialog = new LabelDialog();
  return finishCreate(dialog, dialog->init(host, b0, b1, b2));
}

void LabelDialog::setMessage(const char* text) {
  // Does nothing when the content row is not a label; null text becomes an empty string.
  if (auto* label = dynamic_cast<CCLabelProtocol*>(content_)) label->setString(text ? text : "");
}
