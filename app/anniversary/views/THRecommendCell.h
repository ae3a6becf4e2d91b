#pragma once
// THRecommendCell: a row of the recommended anniversaries: the suggestion's name and a button
// reading "添加" for a new one or "修改" for one the couple already has.

#include <optional>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

class THRecommendCell : public platform::TableViewCell {
 public:
  THRecommendCell();

  void setAnniversaryInfoWithName(const std::optional<std::string>& name, bool ifNewType);

  const std::shared_ptr<platform::Label>& anniversaryNameLabel() const { return anniversaryNameLabel_; }
  const std::shared_ptr<platform::Button>& anniversarySettingBtn() const { return anniversarySettingBtn_; }

 private:
  std::shared_ptr<platform::Label> anniversaryNameLabel_;
  std::shared_ptr<platform::Button> anniversarySettingBtn_;
};
