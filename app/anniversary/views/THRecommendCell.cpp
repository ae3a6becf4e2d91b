/*
 * Builds a recommendation row: a white backing view inset 5 points on each side, a bold name
 * label, and a coloured button whose touches are turned off. setAnniversaryInfoWithName fills the
 * label and sets the button's title, so it must be called for the button to show any text.
 */
#include "app/anniversary/views/THRecommendCell.h"

#include "app/anniversary/views/THAnniversaryTextRuns.h"
#include "platform/graphics/Font.h"

THRecommendCell::THRecommendCell() {
  setFrame({0, 0, 320, 55});
  setBackgroundColor(platform::Color::clear());
  auto back = std::make_shared<platform::View>(platform::Rect{5, 0, 310, 53});
  back->setBackgroundColor(platform::Color::whiteColor());
  contentView()->addSubview(back);
  anniversaryNameLabel_ = std::make_shared<platform::Label>(platform::Rect{20, 0, 200, 53});
  anniversaryNameLabel_->setFont(platform::Font::boldSystemFont(17));
  anniversaryNameLabel_->setBackgroundColor(platform::Color::clear());
  contentView()->addSubview(anniversaryNameLabel_);
  anniversarySettingBtn_ = std::make_shared<platform::Button>(platform::Rect{240, 12, 60, 30});
  anniversarySettingBtn_->setTitleColor(platform::Color::whiteColor(), platform::ControlState::Normal);
  anniversarySettingBtn_->setBackgroundColor(THAnniversaryTextRuns::rgb(34, 136, 161));
  anniversarySettingBtn_->setUserInteractionEnabled(false);  // the row's selection opens the edit screen
  contentView()->addSubview(anniversarySettingBtn_);
}

void THRecommendCell::setAnniversaryInfoWithName(const std::optional<std::string>& name, bool ifNewType) {
  // An absent name leaves the label's previous text, so a reused cell keeps the last name it
  // showed.
  if (name) anniversaryNameLabel_->setText(*name);
  // The title is set on every call, whether or not a name was given.
  anniversarySettingBtn_->setTitle(std::string(ifNewType ? "添加" : "修改"), platform::ControlState::Normal);
}
