/*
 * A row of the inviters list: a portrait, the nick and number, and accept and reject buttons that
 * report to a weakly held delegate. layoutCellUI fills the row from uin_ and nick_ and asks the
 * resource manager for the portrait. The manager calls back with managerDidResourceLoaded, which
 * sets the image only when the url is still the one asked for.
 */
#include "app/shell/pairing/THInviteListCell.h"

#include <fmt/format.h>

#include "SNSLib/Resource/SLResource.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "app/shell/home/THUserInfo.h"
#include "app/shell/pairing/THPairingLayout.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

THInviteListCell::THInviteListCell() : TableViewCell(platform::TableViewCellStyle::Default, kReuseIdentifier) {
  // The row is laid out for a fixed width of 320 points; the button positions assume it.
  setFrame({0, 0, 320, kHeight});
  setSelectionStyle(platform::TableViewCellSelectionStyle::None);
  const auto& content = contentView();
  headView_ = std::make_shared<platform::ImageView>(platform::Rect{12, 10, 47, 47});
  headView_->setBackgroundColor(platform::Color::hex(0xF3D5DD));
  nameLabel_ = THPairingLayout::label("", {68, 12, 120, 22}, 16);
  uinLabel_ = THPairingLayout::label("", {68, 36, 120, 18}, 12);
  acceptBtn_ = THPairingLayout::button("接受", {196, 18, 54, 30}, kAcceptTag, THPairingLayout::accent());
  rejectBtn_ = THPairingLayout::button("拒绝", {256, 18, 54, 30}, kRejectTag, platform::Color::hex(0xB7A3AA));
  for (const auto& v : std::initializer_list<std::shared_ptr<platform::View>>{headView_, nameLabel_, uinLabel_,
                                                                              acceptBtn_, rejectBtn_}) {
    content->addSubview(v);
  }
  // Both buttons report through the same wrapper, which holds the cell for the length of the call.
  auto bindAction = [this](const std::shared_ptr<platform::Button>& b, void (THInviteListCell::*action)()) {
    b->addTarget(
        this,
        [this, action](const std::shared_ptr<platform::Control>&) {
          auto keep = shared();  // the cell stays alive while it reports
          (this->*action)();
        },
        platform::ControlEvents::TouchUpInside);
  };
  bindAction(acceptBtn_, &THInviteListCell::clickAccepttBtn);
  bindAction(rejectBtn_, &THInviteListCell::clickRejectBtn);
}

void THInviteListCell::layoutCellUI() {
  // The url is stored before the request goes out, so a late load for an earlier inviter can be
  // told apart.
  portraitUrl_ = THUserInfo::defaultPortraitUrl(uin_);
  // The old portrait is cleared first, so a reused cell shows only the background colour until the
  // new one loads.
  headView_->setImage(nullptr);
  auto self = std::dynamic_pointer_cast<SLResourceManagerDelegate>(shared());
  SLResourceManager::sharedManager()->requestResourceWithUrl(portraitUrl_, self);
  nameLabel_->setText(nick_.value_or(""));
  // A uin of "12345" shows as "(12345)"; a missing one shows as "((null))".
  uinLabel_->setText(fmt::format("({})", uin_.value_or("(null)")));
}

void THInviteListCell::clickAccepttBtn() {
  // With the delegate gone, a tap does nothing.
  if (auto d = delegate_.lock()) d->clickAccept(*this);
}

void THInviteListCell::clickRejectBtn() {
  if (auto d = delegate_.lock()) d->clickReject(*this);
}

bool THInviteListCell::managerDidResourceLoaded(SLResourceManager&, const std::shared_ptr<SLResource>& res) {
  // A reused cell ignores the portrait of the inviter it showed before.
  if (!res || res->url != portraitUrl_) return true;
  if (auto image = platform::Image::imageWithData(res->data)) headView_->setImage(image);
  return true;
}

// A failed load leaves the portrait empty on its background colour.
bool THInviteListCell::managerResourceIOErrorWithUrl(SLResourceManager&, const std::string&) { return true; }
