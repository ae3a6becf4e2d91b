/*
 * Declares a reusable table cell that holds one inviter's uin and nickname as optional strings. It
 * passes taps on accept and refuse to a delegate that it holds only weakly. As an
 * SLResourceManagerDelegate it also gets the resource manager's load and I/O-error callbacks. The
 * owner sets mUinStr, mNickNameStr and the delegate, then calls layoutCellUI.
 */
#pragma once
// THInviteListCell: one inviter of the inviter list: the default portrait of the account, the
// nickname and "(uin)", with buttons to accept and refuse, reported to THInviteCellDelegate.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "SNSLib/Resource/SLResourceManagerDelegate.h"
#include "platform/ui/TableViewCell.h"

class THInviteListCell;

// Both hooks are optional; the bool says whether the delegate handled the tap.
// THInviteListViewController overrides both, and its overrides return true on every path.
class THInviteCellDelegate {
 public:
  virtual ~THInviteCellDelegate() = default;
  // Optional: the defaults answer false (not implemented).
  virtual bool clickAccept(THInviteListCell& cell) { (void)cell; return false; }
  virtual bool clickReject(THInviteListCell& cell) { (void)cell; return false; }
};

class THInviteListCell : public platform::TableViewCell, public SLResourceManagerDelegate {
 public:
  // THInviteListViewController dequeues cells with this identifier, and it returns kHeight as the
  // height of every inviter row.
  static constexpr const char* kReuseIdentifier = "THInviteListCell";
  static constexpr double kHeight = 67;
  static constexpr int64_t kAcceptTag = 7251;
  static constexpr int64_t kRejectTag = 7252;

  THInviteListCell();

  const std::optional<std::string>& mUinStr() const { return uin_; }
  void setMUinStr(std::optional<std::string> v) { uin_ = std::move(v); }
  const std::optional<std::string>& mNickNameStr() const { return nick_; }
  void setMNickNameStr(std::optional<std::string> v) { nick_ = std::move(v); }
  // Locks the weak delegate, so this is null once the delegate's owner is gone; callers must check
  // it.
  std::shared_ptr<THInviteCellDelegate> mDelegate() const { return delegate_.lock(); }
  void setMDelegate(std::weak_ptr<THInviteCellDelegate> d) { delegate_ = std::move(d); }

  const std::shared_ptr<platform::ImageView>& mHeadView() const { return headView_; }
  const std::shared_ptr<platform::Label>& mNameLabel() const { return nameLabel_; }
  const std::shared_ptr<platform::Label>& mUinLabel() const { return uinLabel_; }
  const std::optional<std::string>& portraitUrl() const { return portraitUrl_; }

  void layoutCellUI();
  void clickAccepttBtn();
  void clickRejectBtn();

  bool managerDidResourceLoaded(SLResourceManager& manager, const std::shared_ptr<SLResource>& res) override;
  bool managerResourceIOErrorWithUrl(SLResourceManager& manager, const std::string& url) override;

 private:
  // nullopt means the inviter record had no such key. THInviteListViewController sets nullopt when
  // "uin" or "nick" is missing, which also clears a reused cell.
  std::optional<std::string> uin_;
  std::optional<std::string> nick_;
  std::weak_ptr<THInviteCellDelegate> delegate_;
  std::optional<std::string> portraitUrl_;
  std::shared_ptr<platform::ImageView> headView_;
  std::shared_ptr<platform::Label> nameLabel_;
  std::shared_ptr<platform::Label> uinLabel_;
  std::shared_ptr<platform::Button> acceptBtn_;
  std::shared_ptr<platform::Button> rejectBtn_;
};
