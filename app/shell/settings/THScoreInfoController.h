/*
 * Declares the score controller, which feeds its own grouped table as data source and delegate,
 * and the rules controller it pushes. The view fields are null until loadView and again after
 * viewDidUnload. The const-reference getters hand out those fields as they are at the time of the
 * call. The score controller fills its labels from the score service's reply and only then wires
 * up its table.
 */
#pragma once
// THScoreInfoController: the score screen pushed from the settings menu. The couple's total score
// (from the score service) with its rank, the rank's badge and title, today's points by kind, and
// a row that leads to the score rules (THScoreRuleViewController). Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace platform {
// Forward declarations suffice because these types are held only through shared_ptr here.
class ImageView;
class Label;
class ScrollView;
class TableViewCell;
}  // namespace platform

// Only a shared_ptr to THRankInfo is returned, so the full class is needed just in the source
// file.
class THRankInfo;

// The controller is its own table data source and delegate; the fetch callback sets that up only
// after the first successful reply.
class THScoreInfoController : public platform::ViewController,
                              public platform::TableViewDataSource,
                              public platform::TableViewDelegate {
 public:
  static constexpr const char* kClassName = "THScoreInfoController";
  static constexpr const char* kTitle = "积分与等级";
  static constexpr const char* kFetchFailedText = "积分信息拉取失败";
  static constexpr const char* kRuleTitle = "积分规则";
  static constexpr int64_t kBackButtonTag = 7350;

  THScoreInfoController();
  ~THScoreInfoController() override;
  std::string className() const override { return kClassName; }

  // The rank of a total score.
  static std::shared_ptr<THRankInfo> getRankInfo(int64_t totalScore);

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidUnload() override;

  // These getters return references to the held fields: null before loadView and after
  // viewDidUnload, and showing "0" until a fetch fills them.
  const std::shared_ptr<platform::Label>& mUpperTitleRankLabel() const { return upperTitleRankLabel_; }
  const std::shared_ptr<platform::Label>& mUpperRankLabel() const { return upperRankLabel_; }
  const std::shared_ptr<platform::Label>& mUpperScoreLabel() const { return upperScoreLabel_; }
  const std::shared_ptr<platform::Label>& mDayTitleScoreLabel() const { return dayTitleScoreLabel_; }
  const std::shared_ptr<platform::Label>& mDayBasicScoreLabel() const { return dayBasicScoreLabel_; }
  const std::shared_ptr<platform::Label>& mDayScoreLabel() const { return dayScoreLabel_; }
  const std::shared_ptr<platform::Label>& mDayOperationScoreLabel() const { return dayOperationScoreLabel_; }
  const std::shared_ptr<platform::ImageView>& mBadgeImgView() const { return badgeImgView_; }
  const std::shared_ptr<platform::TableView>& mInfoTable() const { return infoTable_; }
  // The rules row's cell, which selecting its section opens through goScoreDetailController.
  const std::shared_ptr<platform::TableViewCell>& mDetailCell() const { return detailCell_; }

  // Pushes a fresh rules controller onto the navigation stack when there is one; goReturn pops
  // this screen in the same way.
  void goScoreDetailController();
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
  // Only section 2 acts on a tap; every selected row is deselected afterwards.
  void tableViewDidSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;

 private:
  // Each label is the figure half of a caption and figure pair; the fetch callback writes its
  // text.
  std::shared_ptr<platform::Label> upperTitleRankLabel_, upperRankLabel_, upperScoreLabel_, dayTitleScoreLabel_,
      dayBasicScoreLabel_, dayScoreLabel_, dayOperationScoreLabel_;
  std::shared_ptr<platform::ImageView> badgeImgView_;
  // Fixed cells, one per section, returned by tableViewCellForRowAtIndexPath instead of being
  // dequeued.
  std::shared_ptr<platform::TableViewCell> rankCell_, scoreCell_, detailCell_;
  // The fetch callback treats a null table as an unloaded screen and ignores the reply.
  std::shared_ptr<platform::TableView> infoTable_;
};

// THScoreRuleViewController: the score rules, two pictures and an explanation one below the other
// in a scroll view.
class THScoreRuleViewController : public platform::ViewController {
 public:
  static constexpr const char* kClassName = "THScoreRuleViewController";
  static constexpr const char* kTitle = "积分规则";
  static constexpr int64_t kBackButtonTag = 7351;

  THScoreRuleViewController();
  std::string className() const override { return kClassName; }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidUnload() override;

  // These return the held fields, which are null before loadView and after viewDidUnload.
  const std::shared_ptr<platform::ScrollView>& scrollView() const { return scrollView_; }
  const std::shared_ptr<platform::ImageView>& firstImgView() const { return firstImgView_; }
  const std::shared_ptr<platform::ImageView>& secondImgView() const { return secondImgView_; }
  const std::shared_ptr<platform::View>& infoView() const { return infoView_; }

  void goReturn();

 private:
  // The scroll view holds both pictures and the text view; viewDidLoad sets its content size from
  // their stacked heights.
  std::shared_ptr<platform::ScrollView> scrollView_;
  std::shared_ptr<platform::ImageView> firstImgView_, secondImgView_;
  std::shared_ptr<platform::View> infoView_;
};
