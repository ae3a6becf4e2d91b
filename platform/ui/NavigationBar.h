#pragma once
// The bar along the top of a navigation controller, showing the title of the top screen.

#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace platform {

class Label;

class NavigationBar : public View {
 public:
  explicit NavigationBar(const Rect& frame);

  std::string title() const;
  void setTitle(const std::string& title);
  void layoutSubviews() override;

 private:
  std::shared_ptr<Label> titleLabel_;
};

}  // namespace platform
