/*
 * Declares the about screen's controller, which is both the view controller and its own table data
 * source and delegate. loadView builds the cells and the table kept in the private members, and
 * viewDidLoad connects them and starts checkUpdate. The check's reply writes isHaveNewVersion_ and
 * versionIntoduceLabel_, which goAppStore and the accessors read. The constants hold the screen's
 * texts, image name and view tags used while building it.
 */
#pragma once
// THVersionViewController: the about screen pushed from the settings menu. It shows the logo and
// the version number, asks the server on every making whether a newer version exists, leads to
// the app's page in the platform's app store, replays the new-feature introduction, and a long
// press on the logo opens the hidden debug settings ("hidesetting"). Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace platform {
class Button;
class Label;
class TableViewCell;
}  // namespace platform

class THVersionViewController : public platform::ViewController,
                                public platform::TableViewDataSource,
                                public platform::TableViewDelegate {
 public:
  static constexpr const char* kClassName = "THVersionViewController";
  static constexpr const char* kTitle = "版本信息";
  static constexpr const char* kFetchFailedText = "版本信息拉取失败";
  // A fmt format string whose single {} receives the latest version number from the reply.
  static constexpr const char* kNewVersionFormat = "最新版本{}，点击前往更新";
  static constexpr const char* kLatestText = "现在的版本是最新的哦〜";
  static constexpr const char* kAlreadyLatestText = "当前版本已经是最新";
  // Returned by versionText when either version piece is empty.
  static constexpr const char* kDefaultVersion = "1.0";
  static constexpr const char* kUpdateTitle = "前往更新";
  static constexpr const char* kIntroduceTitle = "新功能介绍";
  static constexpr const char* kLogoImage = "about_logo.png";
  // Tags given to the back button, the update button and the logo view when they are built.
  static constexpr int64_t kBackButtonTag = 7310;
  static constexpr int64_t kUpdateButtonTag = 7311;
  static constexpr int64_t kLogoTag = 7312;

  THVersionViewController();
  ~THVersionViewController() override;
  std::string className() const override { return kClassName; }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidUnload() override;

  // The view pointers returned by these accessors are null before loadView and after
  // viewDidUnload.
  bool isHaveNewVersion() const { return isHaveNewVersion_; }
  const std::shared_ptr<platform::Label>& versionIntoduceLabel() const { return versionIntoduceLabel_; }
  const std::shared_ptr<platform::Label>& versionNumLabel() const { return versionNumLabel_; }
  const std::shared_ptr<platform::TableView>& infoTableView() const { return infoTableView_; }
  const std::shared_ptr<platform::View>& gestureView() const { return gestureView_; }

  // The version shown: "<CFBundleVersion>.<CFBundleShortVersionString>" when both exist, else "1.0".
  static std::string versionText();

  // Each call sends one request and updates the label when its reply arrives, provided the view is
  // still loaded.
  void checkUpdate();
  void goAppStore();
  // Takes the recognizer state as an int; only the value of State::Ended acts.
  void handleLongPress(int state);
  void showIntroduceCtrl() {}
  void goReturn();

  std::optional<int64_t> numberOfSectionsInTableView(platform::TableView& table) override;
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

 private:
  void showTip(const std::string& message);

  // False until a successful check reports a newer version; goAppStore reads it.
  bool isHaveNewVersion_ = false;
  std::shared_ptr<platform::Label> versionIntoduceLabel_;
  std::shared_ptr<platform::Label> versionNumLabel_;
  // These three cells are built once in loadView and returned as they are by
  // tableViewCellForRowAtIndexPath.
  std::shared_ptr<platform::TableViewCell> logoCell_;
  std::shared_ptr<platform::TableViewCell> versionCell_;
  std::shared_ptr<platform::TableViewCell> introduceCell_;
  std::shared_ptr<platform::TableView> infoTableView_;
  // The full-width view in the logo row that carries the long press.
  std::shared_ptr<platform::View> gestureView_;
};
