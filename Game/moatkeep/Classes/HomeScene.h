#pragma once
// The game's home screen: the power board (five units, one back every 600 s, with the countdown to
// the next), the couple view with the two partners' week and best scores, the friend and global
// rank lists behind three tabs, the time left until the weekly reset, the sound switch, the back
// button and the start button, which asks the server for a game and opens the play scene.

#include <list>
#include <string>

#include "Game/moatkeep/Classes/LifeBoard.h"
#include "Game/moatkeep/Classes/RankListView.h"
#include "Game/moatkeep/Classes/component/Dialog.h"
#include "Game/moatkeep/Classes/kyn/CgiDataUploader.h"
#include "Game/moatkeep/Classes/kyn/GameRecords.h"
#include "Game/moatkeep/Classes/kyn/PhotoLoader.h"

class HomeScene : public cocos2d::CCLayer,
                  public LifeBoardStateListener,
                  public DataResponseListener<GameStartInfo>,
                  public OnClickListener,
                  public PhotoLoadListener,
                  public OnShowListener,
                  public OnDismissListener {
 public:
  enum Tag {
    kPowerBoardTag = 257,
    kRetryDialogTag = 258,
    kStartButtonTag = 259,
    kAlertDialogTag = 260,
    kInviteButtonTag = 261,
    kResetLabelTag = 999,
    // In the couple view's container.
    kHistoryMaxTag = 1002,
    kOwnWeekTag = 1003,
    kPeerWeekTag = 1004,
    kWeekMaxTag = 1005,
    kGoldTag = 1008,
    kOwnFrameTag = 1009,
    kPeerFrameTag = 10010,
    kOwnAvatarTag = 10011,
    kPeerAvatarTag = 10012,
    kPeerWeekZeroTag = 10013,
    kOwnWeekZeroTag = 10014,
    kWeekMaxZeroTag = 10015,
    kHistoryMaxZeroTag = 10016,
    kPeerNickTag = 10019,
  };
  // The layer's tag in its scene.
  static constexpr int kLayerTag = 2;
  static constexpr int kMaxPower = 5;
  static constexpr int kUnitSeconds = 600;
  // The weekly-reset text is cut to this many bytes.
  static constexpr size_t kResetTextBytes = 47;
  enum TabIndex { kCoupleTab = 0, kFriendsTab = 1, kAllTab = 2 };

  static cocos2d::CCScene* scene(const BasicInfo& info, const std::list<RankInfo>& friendRanks,
                                 const std::list<RankInfo>& globalRanks);
  static HomeScene* create(const BasicInfo& info, const std::list<RankInfo>& friendRanks,
                           const std::list<RankInfo>& globalRanks);
  ~HomeScene() override;

  bool init() override;
  void onEnter() override;
  void onExit() override;
  void keyBackClicked() override;

  // The weekly-reset text for seconds to the reset (negative counts as 0).
  static std::string resetText(int secondsToReset);
  // The couple's own rank in a list (the marker's rank number; 0 when there is none).
  static int ownRankOf(const std::list<RankInfo>& ranks);

  // LifeBoardStateListener
  bool beforeIncrease(cocos2d::CCSprite*) override { return false; }
  bool beforeDecrease(cocos2d::CCSprite* unit) override;
  void onLifeChanged(int, int) override {}
  // DataResponseListener<GameStartInfo>
  void onResponseFinished(const std::string& op, GameStartInfo* data) override;
  void onResponseFailed(int code, const std::string& op, GameStartInfo* data, const std::string& message) override;
  // OnClickListener, PhotoLoadListener, OnShowListener, OnDismissListener
  bool onClick(Dialog* dialog, int slot) override;
  void onPhotoFailed(const std::string&, int) override {}
  void onPhotoLoaded(const std::string& url, const std::string& path) override;
  void onShow(Dialog* dialog) override;
  void onDismiss(Dialog* dialog) override;

  // The controls, for tests and the host.
  void tapStart();
  void showCoupleTab();
  void showFriendsTab();
  void showAllTab();
  void tapSound();
  void leave();
  void powerTick(float dt);

  int currentTab() const { return currentTab_; }
  int unitSecondsLeft() const { return unitSecondsLeft_; }
  const std::string& gameId() const { return gameId_; }
  bool isStarting() const { return starter_.isUploading(); }
  LifeBoard* powerBoard() const { return board_; }
  cocos2d::CCLabelAtlas* countdown() const { return countdown_; }
  cocos2d::CCMenu* mainMenu() const { return mainMenu_; }
  cocos2d::CCMenu* inviteMenu() const { return inviteMenu_; }
  cocos2d::CCLayer* coupleContainer() const { return container_; }
  cocos2d::extension::CCScrollView* coupleView() const { return coupleView_; }
  FriendRankListView* friendList() const { return friendView_; }
  GlobalRankListView* globalList() const { return globalView_; }
  cocos2d::CCMenuItemSprite* tabItem(int tab) const;
  cocos2d::CCMenuItemToggle* soundItem() const { return soundItem_; }
  cocos2d::CCMenuItemSprite* backItem() const { return backItem_; }

 private:
  HomeScene(const BasicInfo& info, const std::list<RankInfo>& friendRanks, const std::list<RankInfo>& globalRanks);

  void buildBoardAndBackground();
  void buildMainMenu();
  void buildCoupleView();
  void refresh();
  void setTabPictures(int selected);
  void setTablesTouch(bool on);
  void startGame(float dt);
  void sendGameStart();
  void stopTick();
  MenuTarget* target(std::function<void(cocos2d::CCObject*)> handler);
  cocos2d::CCNode* inContainer(int tag) const;

  std::list<RankInfo> friendRanks_;
  std::list<RankInfo> globalRanks_;
  BasicInfo info_;
  std::string gameId_;
  CgiDataUploader<GameStartInfo, GameStartInfoDecoder> starter_;
  FriendRankListView* friendView_ = nullptr;
  GlobalRankListView* globalView_ = nullptr;
  cocos2d::extension::CCScrollView* coupleView_ = nullptr;
  cocos2d::CCMenuItemSprite* friendsItem_ = nullptr;
  cocos2d::CCMenuItemSprite* coupleItem_ = nullptr;
  cocos2d::CCMenuItemSprite* allItem_ = nullptr;
  int currentTab_ = kCoupleTab;
  int unitSecondsLeft_ = 0;
  cocos2d::CCLabelAtlas* countdown_ = nullptr;
  LifeBoard* board_ = nullptr;
  cocos2d::CCLayer* container_ = nullptr;
  cocos2d::CCMenu* mainMenu_ = nullptr;
  cocos2d::CCMenu* inviteMenu_ = nullptr;
  cocos2d::CCMenuItemToggle* soundItem_ = nullptr;
  cocos2d::CCMenuItemSprite* backItem_ = nullptr;
  bool ticking_ = false;
  // A game start is sent, or answered with its flight running: the start button waits (with no
  // power the menu stays enabled, and a second start would cost a second unit).
  bool startUnderWay_ = false;
  std::vector<MenuTarget*> targets_;
};
