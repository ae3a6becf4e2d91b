#pragma once
// Every dialog of the game, built hidden from the toolkit: level-up, level passed, lose, level
// failed, pause, game over, the message dialogs (retry, alert, confirm) and the waiting indicator.
// The caller sets the listeners and the tag and decides what each button slot means.

#include <string>

#include "Game/moatkeep/Classes/component/Dialog.h"

class CustomDialogFactory {
 public:
  // The waiting dialog's tag (0xFEFEFEFE).
  static constexpr int kWaitingDialogTag = static_cast<int>(0xFEFEFEFEu);
  // The dim layer's tag inside a panel dialog.
  static constexpr int kDimLayerTag = 256;

  static Dialog* createBaseDialog(cocos2d::CCNode* parent);
  static LabelDialog* createMessageDialog(cocos2d::CCNode* parent);
  static Dialog* createLevelUpDialog(cocos2d::CCNode* parent, int levelNumber, int passMark, int gender);
  static Dialog* createPassDialog(cocos2d::CCNode* parent, int levelNumber, int levelScore, int totalScore, int gender);
  static LabelDialog* createRetryDialog(cocos2d::CCNode* parent, const std::string& message);
  static Dialog* createLoseDialog(cocos2d::CCNode* parent, int gender);
  static Dialog* createPauseDialog(cocos2d::CCNode* parent);
  static Dialog* createFailedDialog(cocos2d::CCNode* parent, int achieved, int passMark, int gender, int canRestart);
  static Dialog* createGameOverDialog(cocos2d::CCNode* parent, int score, int weekMax, int historyMax, int newRecord,
                                      int friendRank);
  static LabelDialog* createAlertDialog(cocos2d::CCNode* parent, const std::string& message);
  static LabelDialog* createConfirmDialog(cocos2d::CCNode* parent, const std::string& message);
  static void showWaitingDialog(cocos2d::CCNode* parent, OnShowListener* onShow, OnDismissListener* onDismiss);
  static void dismissWaitingDialog(cocos2d::CCNode* parent);

  // A zoom button: caption on background, 245 x 100.
  static cocos2d::CCMenuItemSprite* createButton(const char* caption, const char* background);
};
