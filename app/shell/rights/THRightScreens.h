#pragma once
// The four visibility-rights screens. THStartRightSettingViewController: the first-run choice of
// the love-state display (the login screen pushes it while the main page asks for it), confirmed
// with a button; after the server accepts, the main page is loaded again and routes onward.
// THAuthorityInfoViewController: both rights, leading to THStateSeeAuthorityViewController (the
// love-state display, with the partner's setting) and THVisitAuthorityViewController (the house
// visit, with who changed it last and when). The last three fetch on every appearance and on
// every return of the app to the foreground; a tap on another level sets it at once, and a refused
// set puts the mark back. Each request has its own service object. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace platform {
class Button;
class ImageView;
class Label;
class TableViewCell;
}  // namespace platform

class SLTipView;
class THBaseServiceResponse;

// What the four share: the screen's table, its tips on the app window, its level rows with one
// mark each, and (unless first-run) the fetch on every appearance.
class THRightScreen : public platform::ViewController,
                      public platform::TableViewDataSource,
                      public platform::TableViewDelegate {
 public:
  static constexpr const char* kFetchFailedText = "拉取权限信息失败";
  static constexpr const char* kSubmittingText = "正在提交设置";
  static constexpr const char* kSetFailedText = "设置失败";
  static constexpr int64_t kBackButtonTag = 7280;

  explicit THRightScreen(std::string className);
  ~THRightScreen() override;
  std::string className() const override { return className_; }

  void loadView() override;
  // The screens draw their own header: the navigation bar is hidden while they show.
  void viewWillAppear(bool animated) override;
  void viewDidUnload() override;

  const std::shared_ptr<platform::TableView>& infoTable() const { return infoTable_; }
  // Shows exactly the mark of the level; a level the screen does not offer changes nothing.
  void setUISelectState(int32_t level);
  // The level whose mark shows (0 when none does).
  int32_t shownLevel() const;
  void goReturn();

  // TableViewDataSource / TableViewDelegate for the level screens.
  int64_t tableViewNumberOfRowsInSection(platform::TableView& table, int64_t section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                         const platform::IndexPath& path) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView& table,
                                                         const platform::IndexPath& path) override;
  std::optional<double> tableViewHeightForHeaderInSection(platform::TableView& table, int64_t section) override;
  std::optional<double> tableViewHeightForFooterInSection(platform::TableView& table, int64_t section) override;
  std::shared_ptr<platform::View> tableViewViewForHeaderInSection(platform::TableView& table,
                                                                  int64_t section) override;
  std::shared_ptr<platform::View> tableViewViewForFooterInSection(platform::TableView& table,
                                                                  int64_t section) override;
  void tableViewDidSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;

 protected:
  struct LevelRow {
    int32_t level = 0;
    std::shared_ptr<platform::TableViewCell> cell;
    std::shared_ptr<platform::ImageView> mark;
  };
  // The screen's title, whether it has a back button, and where its table starts.
  virtual std::string screenTitle() const = 0;
  virtual bool hasBackButton() const { return true; }
  virtual double tableTop() const { return 54; }
  virtual void buildContent(platform::View& root) { (void)root; }
  // The level screens: the rows shown now and what a tap on one does.
  virtual size_t visibleRowCount() const { return rows_.size(); }
  virtual void didSelectLevel(int32_t level) { (void)level; }
  virtual double rowHeight() const { return 57; }

  void addLevelRow(int32_t level, const std::string& text);
  // Fetches both rights with a fresh service object; the answer comes to fetched().
  void fetch();
  virtual void fetched(const THBaseServiceResponse& response) { (void)response; }
  // Sets one right with a fresh service object, with the busy tip meanwhile; `done` hears whether
  // the server accepted (code 0 or -61201).
  void submit(int32_t type, int32_t level, std::function<void(bool accepted)> done);
  void showTip(const std::string& message, bool busy, std::shared_ptr<SLTipView>* keep = nullptr);
  void observeReturnToTheApp();
  template <typename T>
  std::shared_ptr<T> selfAs() {
    return std::static_pointer_cast<T>(shared_from_this());
  }

  std::string className_;
  std::shared_ptr<platform::TableView> infoTable_;
  std::shared_ptr<platform::View> infoView_;
  std::vector<LevelRow> rows_;
  platform::NotificationCenter::ObserverToken activeObserver_;
};

class THStartRightSettingViewController : public THRightScreen {
 public:
  static constexpr const char* kClassName = "THStartRightSettingViewController";
  static constexpr int64_t kSubmitButtonTag = 7285;
  THStartRightSettingViewController();

  void viewDidLoad() override;
  void submitSelectState();
  void selectMarryOpenRight(int32_t level);
  int32_t marryOpenState() const { return marryOpenState_; }
  int32_t previousOpenState() const { return previousOpenState_; }

 protected:
  std::string screenTitle() const override { return "设置恋爱状态"; }
  bool hasBackButton() const override { return false; }
  double tableTop() const override { return 210; }
  double rowHeight() const override { return 50; }
  void buildContent(platform::View& root) override;
  void didSelectLevel(int32_t level) override;

 private:
  std::shared_ptr<platform::Label> myNickNameLabel_, pairNickNameLabel_;
  std::shared_ptr<platform::ImageView> myHeadImgView_, pairHeadImgView_;
  int32_t marryOpenState_ = 1;
  int32_t previousOpenState_ = 1;
};

class THAuthorityInfoViewController : public THRightScreen {
 public:
  static constexpr const char* kClassName = "THAuthorityInfoViewController";
  THAuthorityInfoViewController();

  void viewWillAppear(bool animated) override;
  const std::shared_ptr<platform::Label>& stateSeeAuthorityLabel() const { return stateSeeAuthorityLabel_; }
  const std::shared_ptr<platform::Label>& visitAuthorityLabel() const { return visitAuthorityLabel_; }

  int64_t tableViewNumberOfRowsInSection(platform::TableView& table, int64_t section) override;
  std::optional<int64_t> numberOfSectionsInTableView(platform::TableView& table) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                         const platform::IndexPath& path) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView& table,
                                                         const platform::IndexPath& path) override;
  std::optional<double> tableViewHeightForHeaderInSection(platform::TableView& table, int64_t section) override;
  std::optional<double> tableViewHeightForFooterInSection(platform::TableView& table, int64_t section) override;
  std::shared_ptr<platform::View> tableViewViewForFooterInSection(platform::TableView& table,
                                                                  int64_t section) override;
  void tableViewDidSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;

 protected:
  std::string screenTitle() const override { return "隐私设置"; }
  void buildContent(platform::View& root) override;
  void fetched(const THBaseServiceResponse& response) override;

 private:
  std::shared_ptr<platform::TableViewCell> stateSeeAuthorityCell_, visitAuthorityCell_;
  std::shared_ptr<platform::Label> stateSeeAuthorityLabel_, visitAuthorityLabel_;
  std::shared_ptr<platform::View> stateSeeAuthorityInfoView_, visitAuthorityInfoView_;
};

class THStateSeeAuthorityViewController : public THRightScreen {
 public:
  static constexpr const char* kClassName = "THStateSeeAuthorityViewController";
  THStateSeeAuthorityViewController();

  void viewWillAppear(bool animated) override;
  void selectMarryOpenRight(int32_t level);
  int32_t marryOpenState() const { return marryOpenState_; }
  const std::shared_ptr<platform::Label>& pairStateLabel() const { return pairStateLabel_; }

 protected:
  std::string screenTitle() const override { return "恋爱状态外显"; }
  void buildContent(platform::View& root) override;
  void fetched(const THBaseServiceResponse& response) override;
  void didSelectLevel(int32_t level) override;

 private:
  std::shared_ptr<platform::Label> pairStateLabel_;
  int32_t marryOpenState_ = 1;
};

class THVisitAuthorityViewController : public THRightScreen {
 public:
  static constexpr const char* kClassName = "THVisitAuthorityViewController";
  static constexpr size_t kMaxNickCharacters = 8;
  THVisitAuthorityViewController();

  void viewWillAppear(bool animated) override;
  void selectMarryOpenRight(int32_t level);
  int32_t visitState() const { return visitState_; }
  const std::shared_ptr<platform::Label>& lastModifyLabel() const { return lastModifyLabel_; }
  // The last-modified line of a fetch answer's "houseAuthority".
  static std::string lastModifyText(const platform::Value& houseAuthority);

 protected:
  std::string screenTitle() const override { return "小窝访问权限"; }
  void buildContent(platform::View& root) override;
  void fetched(const THBaseServiceResponse& response) override;
  void didSelectLevel(int32_t level) override;
  size_t visibleRowCount() const override { return rowCount_; }

 private:
  std::shared_ptr<platform::Label> lastModifyLabel_;
  int32_t visitState_ = 0;
  // The row count as of the last reload (the answer-question row while the level is 3).
  size_t rowCount_ = 3;
};

// Registers the four screens by class name.
void THRightScreensRegister();
