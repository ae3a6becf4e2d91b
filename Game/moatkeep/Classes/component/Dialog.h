#pragma once
// Dialog: a panel with an optional background, up to three stacked rows (title, content, a button
// row of up to three buttons), shown over a host node. Button taps, showing and dismissal go to
// listener interfaces (never owned). LabelDialog: title and content rows are text labels.

#include <memory>

#include "Game/engine/cocos2d.h"
#include "Game/moatkeep/Classes/component/MenuItemFactory.h"

class Dialog;

class OnClickListener {
 public:
  virtual ~OnClickListener() = default;
  // True: the dialog dismisses itself; false: it stays shown.
  virtual bool onClick(Dialog* dialog, int slot) = 0;
};

class OnShowListener {
 public:
  virtual ~OnShowListener() = default;
  virtual void onShow(Dialog* dialog) = 0;
};

class OnDismissListener {
 public:
  virtual ~OnDismissListener() = default;
  virtual void onDismiss(Dialog* dialog) = 0;
};

class Dialog : public cocos2d::CCLayerColor {
 public:
  static constexpr int kHostZOrder = 65535;
  static constexpr int kButtonSlots = 3;

  static Dialog* create(cocos2d::CCNode* host, cocos2d::CCMenuItemSprite* b0, cocos2d::CCMenuItemSprite* b1,
                        cocos2d::CCMenuItemSprite* b2);
  ~Dialog() override;

  bool init() override;
  virtual bool init(cocos2d::CCNode* host, cocos2d::CCMenuItemSprite* b0, cocos2d::CCMenuItemSprite* b1,
                    cocos2d::CCMenuItemSprite* b2);
  virtual void setTitle(cocos2d::CCNode* node);
  virtual void setBackground(cocos2d::CCNode* node);
  virtual void show() { show(false); }
  void show(bool autoRemove);
  virtual void dismiss();
  virtual void setButton(cocos2d::CCMenuItemSprite* item, int slot);
  virtual void setContent(cocos2d::CCNode* node);
  virtual void layout();
  // Tells the show or dismiss listener when the visibility changes.
  void setVisible(bool visible) override;

  void alignButtonsVertically(float padding);
  void alignButtonsHorizontally(float padding);
  void setTitlePosition(const cocos2d::CCPoint& p);
  void setContentPosition(const cocos2d::CCPoint& p);
  void setButtonsPosition(const cocos2d::CCPoint& p);
  void onButtonClick(cocos2d::CCObject* sender);

  cocos2d::CCNode* getTitle() const { return title_; }
  cocos2d::CCNode* getContent() const { return content_; }
  cocos2d::CCNode* getBackground() const { return background_; }
  cocos2d::CCMenu* getMenu() const { return menu_; }
  cocos2d::CCMenuItemSprite* getButton(int slot) const {
    return slot >= 0 && slot < kButtonSlots ? buttons_[slot] : nullptr;
  }
  bool isAutoRemove() const { return autoRemove_; }

  OnClickListener* clickListener = nullptr;
  OnShowListener* showListener = nullptr;
  OnDismissListener* dismissListener = nullptr;

 protected:
  void setRowPosition(int row, const cocos2d::CCPoint& p);

  std::unique_ptr<cocos2d::CCPoint> rowPositions_[3];
  cocos2d::CCMenuItemSprite* buttons_[kButtonSlots] = {};
  cocos2d::CCNode* title_ = nullptr;
  cocos2d::CCNode* content_ = nullptr;
  cocos2d::CCMenu* menu_ = nullptr;
  cocos2d::CCNode* background_ = nullptr;
  cocos2d::CCNode* host_ = nullptr;
  bool buttonsVertical_ = false;
  float buttonPadding_ = 5;
  float rowGap_ = 5;
  bool autoRemove_ = false;
  // Counts every request to show, so that a click can tell whether it showed this dialog again.
  unsigned int showings_ = 0;
  // The buttons' target; it calls onButtonClick while this dialog lives.
  MenuTarget* buttonTarget_ = nullptr;
};

class LabelDialog : public Dialog {
 public:
  static LabelDialog* create(cocos2d::CCNode* host, cocos2d::CCMenuItemSprite* b0, cocos2d::CCMenuItemSprite* b1,
                             cocos2d::CCMenuItemSprite* b2);
  // Labels are nodes that also implement CCLabelProtocol (CCLabelTTF, CCLabelAtlas); null clears the row.
  template <typename Label>
  void setTitleLabel(Label* label) {
    setTitle(label);
  }
  template <typename Label>
  void setContentLabel(Label* label) {
    setContent(label);
  }
  // The content row's text, when that row is a label.
  void setMessage(const char* text);
};
