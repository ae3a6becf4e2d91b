#pragma once
// THLoginView: the account and password form of the login screen, with its login button and a
// spinner. It only collects the input and hands it to its delegate; checking it and logging in
// are the screen's work. Tags name its parts for tests and the host (kTag...).

#include <memory>
#include <string>

#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace platform {
class ActivityIndicatorView;
class Button;
}  // namespace platform

class THLoginView;

class THLoginViewDelegate {
 public:
  virtual ~THLoginViewDelegate() = default;
  virtual void loginViewDidSubmitId(THLoginView& view, const std::string& account, const std::string& password) = 0;
};

class THLoginView : public platform::View, public platform::TextFieldDelegate {
 public:
  static constexpr int64_t kTagInputFieldView = 100;
  static constexpr int64_t kTagIdField = 101;
  static constexpr int64_t kTagPasswordField = 102;
  static constexpr int64_t kTagLoginButton = 103;
  static constexpr int64_t kTagLoadingIndicator = 104;
  static constexpr const char* kLoginTitle = "登录";

  // Builds the form; call once after making the view with std::make_shared.
  static std::shared_ptr<THLoginView> create(const platform::Rect& frame);
  explicit THLoginView(const platform::Rect& frame);
  std::string className() const override { return "THLoginView"; }

  const std::shared_ptr<platform::View>& inputFieldView() const { return inputFieldView_; }
  const std::shared_ptr<platform::TextField>& idTextField() const { return idTextField_; }
  const std::shared_ptr<platform::TextField>& pswTextField() const { return pswTextField_; }
  const std::shared_ptr<platform::Button>& loginBtn() const { return loginBtn_; }
  const std::shared_ptr<platform::ActivityIndicatorView>& loadingIndicator() const { return loadingIndicator_; }
  std::shared_ptr<THLoginViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<THLoginViewDelegate> d) { delegate_ = std::move(d); }

  void handleLoginBtnTapped();
  void setIsLoading(bool loading);
  void clear();

  // TextFieldDelegate
  bool textFieldShouldReturn(platform::TextField& field) override;

 private:
  void build();

  std::shared_ptr<platform::View> inputFieldView_;
  std::shared_ptr<platform::TextField> idTextField_;
  std::shared_ptr<platform::TextField> pswTextField_;
  std::shared_ptr<platform::Button> loginBtn_;
  std::shared_ptr<platform::ActivityIndicatorView> loadingIndicator_;
  std::weak_ptr<THLoginViewDelegate> delegate_;
};
