#pragma once
// The game's first scene for now: it loads the sprite sheets and asks the server for a game start
// ("twyn_hm_set", "gamestart"), then runs the play scene with the game id. Coming back from a game
// it waits for the player: start again, or leave the game.

#include "Game/moatkeep/Classes/component/Dialog.h"
#include "Game/moatkeep/Classes/kyn/CgiDataUploader.h"
#include "Game/moatkeep/Classes/kyn/GameRecords.h"

class StartScene : public cocos2d::CCLayer, public OnClickListener, public DataResponseListener<GameStartInfo> {
 public:
  static constexpr int kLayerTag = 1;
  static constexpr int kRetryDialogTag = 256;
  static constexpr int kAlertDialogTag = 257;
  static constexpr int kMenuTag = 258;

  // autoStart: ask for a game at once; otherwise show the start and back buttons.
  static cocos2d::CCScene* scene(bool autoStart);
  static StartScene* create(bool autoStart);
  void onEnter() override;
  ~StartScene() override;

  void requestStart();
  bool isRequesting() const { return starter_.isUploading(); }

  bool onClick(Dialog* dialog, int slot) override;
  void onResponseFinished(const std::string& op, GameStartInfo* data) override;
  void onResponseFailed(int code, const std::string& op, GameStartInfo* data, const std::string& message) override;

 private:
  explicit StartScene(bool autoStart);
  bool init() override;
  void onStartButton(cocos2d::CCObject* sender);
  void onBackButton(cocos2d::CCObject* sender);

  CgiDataUploader<GameStartInfo, GameStartInfoDecoder> starter_;
  bool autoStart_;
  bool started_ = false;
  MenuTarget* startTarget_ = nullptr;
  MenuTarget* backTarget_ = nullptr;
};
