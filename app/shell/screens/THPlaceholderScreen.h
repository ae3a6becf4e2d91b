#pragma once
// THPlaceholderScreen: a stand-in for a screen whose feature is not in the build. It answers the
// real screen's class name (so the navigator finds it by identifier) and shows its title and the
// word "尚未开放" (not open yet).

#include <string>

#include "platform/ui/ViewController.h"

class THPlaceholderScreen : public platform::ViewController {
 public:
  static constexpr const char* kNotOpenText = "尚未开放";

  THPlaceholderScreen(std::string className, std::string title);
  std::string className() const override { return className_; }
  void viewDidLoad() override;
  void launchWithObject(const platform::Value& object) override { launchObject_ = object; }
  const platform::Value& launchObject() const { return launchObject_; }

 private:
  std::string className_;
  std::string title_;
  platform::Value launchObject_;
};
