#pragma once
// THFavorMessageCell: one favourite's row: the writer's portrait on the left (a default picture
// under it until the real one comes), the date, and the content bubble to the right of the
// portrait, inside the part of the row that slides aside in edit mode to show the selection mark.
// In edit mode a tap on the row posts kSelectedNotification with the cell. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/ui/TableViewCell.h"

namespace platform {
class Button;
class Image;
class ImageView;
class Label;
class View;
}  // namespace platform

class THFavorMessageCellPortraitReceiver;

// What the favourites screen asks of a favourite's row.
class THMessageCellProtocol {
 public:
  virtual ~THMessageCellProtocol() = default;
  virtual void setPortraitUrl(const std::string& url) = 0;
  virtual void setDate(platform::Date date) = 0;
  virtual void setIsDelete(bool isDelete) = 0;
  virtual bool isDelete() const = 0;
  virtual void setCellEditing(bool editing, bool animated) = 0;
};

class THFavorMessageCell : public platform::TableViewCell, public THMessageCellProtocol {
 public:
  static constexpr const char* kSelectedNotification = "__THFavorMessageCellSelectedNotification";
  static constexpr const char* kReuseIdentifier = "THFavorMessageCell";
  static constexpr double kRowWidth = 320;
  static constexpr double kContentX = 70;
  static constexpr double kContentY = 10;
  static constexpr double kEditShift = 40;
  // Tags for the tester.
  static constexpr int64_t kTagDate = 700;
  static constexpr int64_t kTagSelectFlag = 701;
  static constexpr int64_t kTagSelectButton = 702;
  static constexpr int64_t kTagPortrait = 703;

  THFavorMessageCell();
  ~THFavorMessageCell() override;
  std::string className() const override { return "THFavorMessageCell"; }

  // Lays the row out for its height (the factory's row height).
  void setRowHeight(double height);
  void setIsOwner(bool mine);
  void setDefaultPortrait(const std::shared_ptr<platform::Image>& image);
  void setPortraitUrl(const std::string& url) override;
  void setDate(platform::Date date) override;
  void setMessageContentView(const std::shared_ptr<platform::View>& view);
  void setIsDelete(bool isDelete) override;
  bool isDelete() const override;
  void setCellEditing(bool editing, bool animated) override;
  void handleSelected();
  void setPortraitImage(const std::shared_ptr<platform::Image>& image);

  bool isCellEditing() const { return isEditing_; }
  bool ownerFlag() const { return ownerFlag_; }
  const std::shared_ptr<platform::View>& cellContentView() const { return cellContentView_; }
  const std::shared_ptr<platform::View>& editContentView() const { return editContentView_; }
  const std::shared_ptr<platform::View>& favContentView() const { return favContentView_; }
  const std::shared_ptr<platform::ImageView>& portraitImageView() const { return portraitImageView_; }

 private:
  std::shared_ptr<platform::ImageView> portraitImageView_;
  std::shared_ptr<platform::ImageView> defaultPortraitView_;
  std::shared_ptr<platform::Label> dateLabel_;
  std::shared_ptr<platform::View> cellContentView_;
  std::shared_ptr<platform::ImageView> deleteFlagImageView_;
  std::shared_ptr<platform::View> editContentView_;
  std::shared_ptr<platform::Button> selectButton_;
  std::shared_ptr<platform::View> favContentView_;
  std::shared_ptr<THFavorMessageCellPortraitReceiver> receiver_;
  bool isEditing_ = false;
  bool ownerFlag_ = false;
};
