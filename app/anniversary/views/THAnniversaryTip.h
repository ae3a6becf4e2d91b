#pragma once
// The anniversary screens' tips over the application's key window: an auto-closing text, or a
// masked spinner closed when a request answers. The last text shown is kept for the screens' tests.

#include <memory>
#include <optional>
#include <string>

class SLTipView;

class THAnniversaryTip {
 public:
  static void showText(const std::string& message);
  static std::shared_ptr<SLTipView> showLoading();
  static const std::optional<std::string>& lastText();
  static void resetForTesting();
};
