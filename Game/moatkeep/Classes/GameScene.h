#pragma once
// The play scene: the board and its counters, one level after another (level card, ready-go, the
// timed level, win or loss), scoring, lives, pausing, and at the end the score submission with the
// game-over summary and its share button.

#include <string>

#include "Game/moatkeep/Classes/GameConfig.h"
#include "Game/moatkeep/Classes/HoleBox.h"
#include "Game/moatkeep/Classes/LifeBoard.h"
#include "Game/moatkeep/Classes/component/Dialog.h"
#include "Game/moatkeep/Classes/kyn/CgiDataUploader.h"
#include "Game/moatkeep/Classes/kyn/GameRecords.h"

class GameScene : public cocos2d::CCLayer,
                  public LifeBoardStateListener,
                  public EnemyStateListener,
                  public OnClickListener,
                  public CountdownDelegate,
                  public OnShowListener,
                  public OnDismissListener,
                  public DataResponseListener<GameOverInfo>,
                  public DataResponseListener<DummyInfo> {
 public:
  enum Tag {
    kScoreLabelTag = 512,
    kLoseDialogTag = 513,
    kLifeBoardTag = 514,
    kHoleBoxTag = 515,
    kWinDialogTag = 516,
    kPauseDialogTag = 518,
    kLevelUpDialogTag = 520,
    kGameOverDialogTag = 521,
    kPauseMenuTag = 522,
    kPassMarkLabelTag = 523,
    kHitsLabelTag = 524,
    kFailedDialogTag = 525,
    kRetryDialogTag = 526,
    kAlertDialogTag = 528,
    kConfirmDialogTag = 529,
  };
  static constexpr int kLayerTag = 43707;
  static constexpr int kMaxLives = 3;

  // The hole positions of the design, hole 0 first.
  static const std::vector<cocos2d::CCPoint>& holeFractions();
  // The scene that runs this layer (tag 43707); the loading scene comes back through this factory.
  static cocos2d::CCScene* scene(const std::string& gameId);
  static GameScene* create(const std::string& gameId);

  ~GameScene() override;
  bool init() override;
  void keyBackClicked() override;
  void update(float dt) override;

  bool pauseGame();
  void resumeGame();
  bool isPaused() const { return paused_; }

  // The play state, read by tests and the benchmark.
  int totalScore() const { return totalScore_; }
  int levelScore() const { return levelScore_; }
  int hits() const { return hits_; }
  int openDialogs() const { return openDialogs_; }
  int friendRank() const { return friendRank_; }
  const std::string& gameId() const { return gameId_; }
  HoleBox* holeBox() const;
  LifeBoard* lifeBoard() const;
  LevelConfig* levelConfig() const { return mLevelConfig; }
  cocos2d::CCLabelAtlas* timeBoard() const { return mTimeBoard; }

  // LifeBoardStateListener
  bool beforeIncrease(cocos2d::CCSprite*) override { return false; }
  bool beforeDecrease(cocos2d::CCSprite*) override { return false; }
  void onLifeChanged(int oldLives, int newLives) override;
  // EnemyStateListener
  void onEnemyShowing(Enemy*) override {}
  void onEnemyShown(Enemy*) override {}
  void onEnemyHiding(Enemy*) override {}
  void onEnemyHidden(Enemy*) override {}
  void onEnemyHit(Enemy* enemy) override;
  // OnClickListener, OnShowListener, OnDismissListener
  bool onClick(Dialog* dialog, int slot) override;
  void onShow(Dialog* dialog) override;
  void onDismiss(Dialog* dialog) override;
  // CountdownDelegate
  float timeLeft() override { return timeLeft_; }
  // DataResponseListener
  void onResponseFinished(const std::string& op, GameOverInfo* data) override;
  void onResponseFailed(int code, const std::string& op, GameOverInfo* data, const std::string& message) override;
  void onResponseFinished(const std::string&, DummyInfo*) override {}
  void onResponseFailed(int code, const std::string& op, DummyInfo* data, const std::string& message) override;

  void submitScore();
  void showError(int code, const char* message);
  void showGameOverDialog(int weekMax, int historyMax, int newRecord, int friendRank);

 private:
  explicit GameScene(std::string gameId);

  void reset();
  void updateLevelConfig();
  void readyGo(float dt);
  void onReadyGoDone(cocos2d::CCNode* sprite);
  void start();
  void stop();
  void frozen();
  void finishLevel();
  void overByTime();
  void overByLover();
  void showLoseDialog(float dt);
  void showFailedDialog();
  void shareScore();
  void goHome();
  void onPauseButton(cocos2d::CCObject* sender);
  void setPauseMenuEnabled(bool enabled);
  void setEnemiesTouchable(bool touchable);
  void setLabel(int tag, const char* text);
  int levelNumber() const;
  void track(const char* event, const char* key, const std::string& value);
  Dialog* dialog(int tag) const;

  CgiDataUploader<GameOverInfo, GameOverInfoDecoder> gameOverUploader_;
  CgiDataUploader<DummyInfo, DummyDecoder> loveRecordUploader_;
  std::string gameId_;
  GameConfig* mGameConfig = nullptr;
  cocos2d::CCLabelAtlas* mTimeBoard = nullptr;
  LevelConfig* mLevelConfig = nullptr;
  float timeLeft_ = 0;
  int totalScore_ = 0;
  int levelScore_ = 0;
  int openDialogs_ = 0;
  int hits_ = 0;
  // Scoring hits of the levels already played (a restart takes its level's hits back).
  int scoredHits_ = 0;
  int friendRank_ = 0;
  bool paused_ = false;
  cocos2d::CCMenuItemSprite* pauseItem_ = nullptr;
  MenuTarget* menuTarget_ = nullptr;
};
