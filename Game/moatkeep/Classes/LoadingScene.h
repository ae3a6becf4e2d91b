#pragma once
// The game's first scene: it loads the sprite sheets, then asks the server, one after the other,
// for the player's basic information, the friend ranks and the global ranks, and opens the home
// scene with them. On the very first launch it starts a game at once and shows the guide instead.
// UserGuideScene: one screen with a live demonstration of two holes and the start button.

#include <list>
#include <string>

#include "Game/moatkeep/Classes/GameConfig.h"
#include "Game/moatkeep/Classes/component/Dialog.h"
#include "Game/moatkeep/Classes/kyn/CgiDataLoader.h"
#include "Game/moatkeep/Classes/kyn/CgiDataUploader.h"
#include "Game/moatkeep/Classes/kyn/GameRecords.h"

class LoadingScene : public cocos2d::CCLayer,
                     public DataLoadListener<BasicInfo>,
                     public DataLoadListener<std::list<RankInfo>>,
                     public OnClickListener,
                     public OnShowListener,
                     public OnDismissListener,
                     public DataResponseListener<GameStartInfo> {
 public:
  enum Tag { kRetryDialogTag = 256, kAlertDialogTag = 257, kIndicatorTag = 258, kStarTag = 259 };
  // The layer's tag in its scene.
  static constexpr int kLayerTag = 3;
  // The user default that marks the first launch (missing: true).
  static constexpr const char* kFirstLaunchKey = "FIRST_LAUNCH";

  static cocos2d::CCScene* scene();
  static LoadingScene* create();
  bool init() override;

  void onLoadFinished(const std::string& op, BasicInfo* data) override;
  void onLoadFailed(int code, const std::string& op, BasicInfo* data, const std::string& message) override;
  void onLoadFinished(const std::string& op, std::list<RankInfo>* data) override;
  void onLoadFailed(int code, const std::string& op, std::list<RankInfo>* data, const std::string& message) override;
  void onResponseFinished(const std::string& op, GameStartInfo* data) override;
  void onResponseFailed(int code, const std::string& op, GameStartInfo* data, const std::string& message) override;
  bool onClick(Dialog* dialog, int slot) override;
  void onShow(Dialog* dialog) override;
  void onDismiss(Dialog* dialog) override;

  // Shows the dialog for a failed call.
  void showError(int code, const std::string& message);
  // Starts the sequence again from the basic information.
  void startLoading();

  const BasicInfo& basicInfo() const { return info_; }
  const std::list<RankInfo>& friendRanks() const { return friendRanks_; }
  const std::list<RankInfo>& globalRanks() const { return globalRanks_; }
  const std::string& gameId() const { return gameId_; }
  cocos2d::CCSprite* star() const;

 private:
  LoadingScene();
  void animateStar();

  CgiDataLoader<BasicInfo, BasicInfoDecoder> infoLoader_;
  CgiDataLoader<std::list<RankInfo>, RankInfoDecoder> friendLoader_;
  CgiDataLoader<std::list<RankInfo>, RankInfoDecoder> globalLoader_;
  BasicInfo info_;
  std::list<RankInfo> friendRanks_;
  std::list<RankInfo> globalRanks_;
  std::string gameId_;
  CgiDataUploader<GameStartInfo, GameStartInfoDecoder> starter_;
};

class UserGuideScene : public cocos2d::CCLayer {
 public:
  static constexpr int kHoleBoxTag = 16;
  static constexpr int kLayerTag = 4;

  static cocos2d::CCScene* scene(const std::string& gameId);
  static UserGuideScene* create(const std::string& gameId);
  ~UserGuideScene() override;
  bool init() override;
  void onEnter() override;
  void onExit() override;
  void keyBackClicked() override;

  void tapStart();
  const std::string& gameId() const { return gameId_; }
  const LevelConfig& levelConfig() const { return level_; }
  cocos2d::CCMenuItemSprite* startItem() const { return startItem_; }

 private:
  LevelConfig level_;
  std::string gameId_;
  cocos2d::CCMenuItemSprite* startItem_ = nullptr;
  MenuTarget* startTarget_ = nullptr;
};
