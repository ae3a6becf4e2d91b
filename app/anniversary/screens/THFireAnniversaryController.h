#pragma once
// THFireAnniversaryController: the card the home screen lays over itself on the day of an
// anniversary: a few centred lines of coloured text on a background by kind, and three ways out:
// close, write a love record (both told to the delegate) or share (the card opens the share
// screen itself).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/anniversary/model/THAnniversaryData.h"
#include "app/richtext/SNSTextView.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"

class THFireAnniversaryController;

class THFireAnniversaryDelegate {
 public:
  virtual ~THFireAnniversaryDelegate() = default;
  virtual void fireCtrlDidGoToWriteLoveRecord(THFireAnniversaryController& card) { (void)card; }
  virtual void fireCtrlDidGoReturn(THFireAnniversaryController& card) { (void)card; }
};

class THFireAnniversaryController : public platform::ViewController {
 public:
  static constexpr const char* kFontName = "Verdana-Bold";
  static constexpr double kFontSize = 18;

  THFireAnniversaryController();
  ~THFireAnniversaryController() override;
  std::string className() const override { return "THFireAnniversaryController"; }

  void loadView() override;
  void viewDidLoad() override;

  void setDelegate(std::weak_ptr<THFireAnniversaryDelegate> d) { delegate_ = std::move(d); }
  const std::shared_ptr<THAnniversaryData>& ann() const { return ann_; }
  void setAnn(std::shared_ptr<THAnniversaryData> ann) { ann_ = std::move(ann); }

  // The text layout: groups of lines of segments {"Info", "FontName", "FontSize", "RedColor",
  // "GreenColor", "BlueColor"}.
  static platform::Value showAnniversaryInfo(const std::shared_ptr<THAnniversaryData>& a);
  void initialInfo(const std::shared_ptr<THAnniversaryData>& a);
  static std::string backgroundImageNameForType(int32_t type);

  void goReturn();
  void goWriteLoveRecord();
  void gotoShared();

  const platform::Value& infoArray() const { return infoArray_; }
  const std::string& backgroundImageName() const { return backgroundImageName_; }
  // The lines drawn, top to bottom.
  std::vector<std::string> lines() const;

 private:
  std::weak_ptr<THFireAnniversaryDelegate> delegate_;
  std::shared_ptr<THAnniversaryData> ann_;
  std::shared_ptr<platform::ImageView> bgImgView_;
  platform::Value infoArray_;
  std::vector<std::shared_ptr<SNSTextView>> lineViews_;
  std::string backgroundImageName_;
};
