/*
 * Declares the verification panel, the delegate interface it reports to, and the tags that
 * identify each subview. The owner builds it through create, sets a delegate, and pushes each new
 * picture through acceptVerifyImage. The two handler methods are public, so either the buttons or
 * a caller can trigger a submit or a refresh.
 */
#pragma once
// THVerifyCodeView: the verification step of a login: the picture the account service asks
// about, a field for its code, and submit and refresh buttons. Like the login form it only hands
// the input to its delegate.

#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace platform {
class Button;
class Image;
class ImageView;
class TextField;
}  // namespace platform

class THVerifyCodeView;

// Both calls pass the panel itself, so one delegate can tell panels apart; submit carries the
// field's text as it was at the moment of the tap.
class THVerifyCodeViewDelegate {
 public:
  virtual ~THVerifyCodeViewDelegate() = default;
  virtual void verifyCodeViewDidSubmitVerifyCode(THVerifyCodeView& view, const std::string& code) = 0;
  virtual void verifyCodeViewRequestToRefreshVerifyCode(THVerifyCodeView& view) = 0;
};

class THVerifyCodeView : public platform::View {
 public:
  // Tags 200 to 203 let a caller find each subview by tag, so they need to stay distinct from one
  // another.
  static constexpr int64_t kTagVerifyImage = 200;
  static constexpr int64_t kTagCodeField = 201;
  static constexpr int64_t kTagSubmitButton = 202;
  static constexpr int64_t kTagRefreshButton = 203;
  static constexpr const char* kSubmitTitle = "提交";
  static constexpr const char* kRefreshTitle = "换一张";

  static std::shared_ptr<THVerifyCodeView> create(const platform::Rect& frame);
  // A panel constructed directly has no subviews; only create calls build.
  explicit THVerifyCodeView(const platform::Rect& frame);
  std::string className() const override { return "THVerifyCodeView"; }

  const std::shared_ptr<platform::ImageView>& verifyImageView() const { return verifyImageView_; }
  const std::shared_ptr<platform::TextField>& verifyCodeTextField() const { return verifyCodeTextField_; }
  const std::shared_ptr<platform::Button>& submitBtn() const { return submitBtn_; }
  const std::shared_ptr<platform::Button>& refreshBtn() const { return refreshBtn_; }
  // Only a weak reference is kept, so the panel never keeps its delegate alive, and this returns
  // null once the delegate is destroyed.
  std::shared_ptr<THVerifyCodeViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<THVerifyCodeViewDelegate> d) { delegate_ = std::move(d); }

  void handleRefreshBtnTapped();
  void handleSubmitBtnTapped();
  void acceptVerifyImage(const std::shared_ptr<platform::Image>& image);

 private:
  void build();

  std::shared_ptr<platform::ImageView> verifyImageView_;
  std::shared_ptr<platform::TextField> verifyCodeTextField_;
  std::shared_ptr<platform::Button> submitBtn_;
  std::shared_ptr<platform::Button> refreshBtn_;
  std::weak_ptr<THVerifyCodeViewDelegate> delegate_;
};
