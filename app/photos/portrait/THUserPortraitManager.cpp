/*
 * Keeps the couple's two portraits in memory and hands them to cells waiting for them. getPortrait
 * answers from a held image, or queues the cell weakly and starts one download through
 * SLResourceManager when the queue goes from empty to one entry. managerDidResourceLoaded matches
 * the downloaded URL against both current addresses, builds the masked square with
 * portraitWithData, and serve stores it and empties the matching queue. start, run right after
 * creation, registers the logout and terminate observers that clear this state.
 */
#include "app/photos/portrait/THUserPortraitManager.h"

#include <algorithm>

#include "SNSLib/Foundation/SNSBitmapDataUtil.h"
#include "SNSLib/Resource/SLResource.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THUserInfo.h"
#include "platform/foundation/Immortal.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"

namespace {
// The process-wide slot: resetForTesting empties it so that the next sharedManager builds and
// starts a fresh manager.
platform::Immortal<std::shared_ptr<THUserPortraitManager>> portraitManagerInstance;
}  // namespace

std::shared_ptr<THUserPortraitManager> THUserPortraitManager::sharedManager() {
  // start runs only after make_shared, because shared_from_this needs an owning shared_ptr and
  // cannot be called from the constructor.
  if (!*portraitManagerInstance) {
    *portraitManagerInstance = std::make_shared<THUserPortraitManager>();
    (*portraitManagerInstance)->start();
  }
  return *portraitManagerInstance;
}

void THUserPortraitManager::resetForTesting() { portraitManagerInstance->reset(); }

void THUserPortraitManager::start() {
  auto& center = platform::NotificationCenter::defaultCenter();
  // The observers capture a weak pointer, so the notification center does not keep the manager
  // alive.
  std::weak_ptr<THUserPortraitManager> weak = shared_from_this();
  logout_ = center.addObserverForName(THDataCenter::kLogoutNotification, platform::Value(),
                                      [weak](const platform::Notification&) {
                                        if (auto self = weak.lock()) self->handleLogout();
                                      });
  terminate_ = center.addObserverForName(platform::Application::kWillTerminateNotification, platform::Value(),
                                         [weak](const platform::Notification&) {
                                           if (auto self = weak.lock()) self->handleAppTerminate();
                                         });
}

// Gives nullopt when the data center has no info for that person; otherwise the stored address,
// which may itself be empty.
std::optional<std::string> THUserPortraitManager::currentAddress(bool owner) {
  auto center = THDataCenter::defaultDataCenter();
  auto info = owner ? center->ownerInfo() : center->loverInfo();
  if (!info) return std::nullopt;
  return info->portraitUrl();
}

void THUserPortraitManager::getPortraitOfOwnerWithDelegate(const Delegate& delegate) { getPortrait(true, delegate); }

void THUserPortraitManager::getPortraitOfLoverWithDelegate(const Delegate& delegate) { getPortrait(false, delegate); }

void THUserPortraitManager::getPortrait(bool owner, const Delegate& delegate) {
  if (!delegate) return;
  // A held portrait is answered inside this call, and the cell is never queued.
  if (const auto& held = owner ? ownerPortraitImage_ : loverPortraitImage_) {
    delegate->managerDidLoadedWithPortraitImage(*this, held);
    return;
  }
  auto& list = owner ? ownerDelegates_ : loverDelegates_;
  list.push_back(delegate);
  // Only the cell that makes the queue non-empty starts a download; later cells wait on the same
  // one.
  if (list.size() == 1) loadImageWithOwner(owner);
}

void THUserPortraitManager::removeDelegate(const THUserPortraitManagerDelegate* delegate) {
  for (auto* list : {&ownerDelegates_, &loverDelegates_}) {
    // Expired cells are purged along with the matching one, on both lists.
    std::erase_if(*list, [&](const auto& weak) {
      auto d = weak.lock();
      return !d || d.get() == delegate;
    });
  }
}

void THUserPortraitManager::loadImageWithOwner(bool owner) {
  const auto url = currentAddress(owner);
  // With no usable address no request is made, and the queued cells stay queued.
  if (!url || url->empty()) return;
  SLResourceManager::sharedManager()->requestResourceWithUrl(*url, shared_from_this());
}

std::shared_ptr<platform::Image> THUserPortraitManager::portraitWithData(const platform::Data& data) {
  // Empty data, or more than 8 MiB, is rejected before decoding.
  if (data.empty() || data.size() > kMaxPortraitBytes) return nullptr;
  const double scale = platform::Screen::mainScreen()->scale();
  auto picture = platform::Image::imageWithData(data, scale);
  auto mask = platform::Image::imageNamed(kMaskImageName);
  if (!picture) return nullptr;
  // The side is in pixels: at scale 2 the square is 78 × 78.
  const double side = kPortraitSide * scale;
  auto square = SNSBitmapDataUtil::resizeImage(*picture, platform::Size{side, side});
  if (!square) return nullptr;
  // A missing mask, or one that fails to resize, yields the unmasked square rather than nothing.
  if (!mask) return square;
  auto maskSquare = SNSBitmapDataUtil::resizeImage(*mask, platform::Size{side, side});
  if (!maskSquare) return square;
  return SNSBitmapDataUtil::imageWithImage(*square, *maskSquare);
}

bool THUserPortraitManager::managerDidResourceLoaded(SLResourceManager& /*manager*/,
                                                     const std::shared_ptr<SLResource>& res) {
  if (!res) return true;
  const auto ownerUrl = currentAddress(true);
  const auto loverUrl = currentAddress(false);
  // Both flags are true when owner and lover share an address, and the single image then serves
  // both.
  const bool forOwner = ownerUrl && *ownerUrl == res->url;
  const bool forLover = loverUrl && *loverUrl == res->url;
  // An address that is neither person's now (changed meanwhile, another couple): dropped.
  if (!forOwner && !forLover) return true;
  // Data that does not decode is dropped, and the waiting cells stay queued.
  auto image = portraitWithData(res->data);
  if (!image) return true;
  if (forOwner) serve(true, image);
  if (forLover) serve(false, image);
  return true;
}

void THUserPortraitManager::serve(bool owner, const std::shared_ptr<platform::Image>& image) {
  (owner ? ownerPortraitImage_ : loverPortraitImage_) = image;
  // The cells are notified from a local copy, with the member list cleared and the image already
  // stored. A callback that asks again is then answered at once, and removeDelegate cannot disturb
  // the loop.
  auto waiting = std::move(owner ? ownerDelegates_ : loverDelegates_);
  (owner ? ownerDelegates_ : loverDelegates_).clear();
  for (const auto& weak : waiting) {
    if (auto d = weak.lock()) d->managerDidLoadedWithPortraitImage(*this, image);
  }
}

void THUserPortraitManager::removePortraitCache() {
  ownerPortraitImage_.reset();
  loverPortraitImage_.reset();
  auto resources = SLResourceManager::sharedManager();
  for (bool owner : {true, false}) {
    // Only the cached files at the addresses current now are deleted.
    if (auto url = currentAddress(owner)) resources->removeCachedResourceByUrl(*url);
  }
}

void THUserPortraitManager::handleLogout() {
  // Logout keeps downloaded files in the resource cache; only termination deletes them.
  ownerDelegates_.clear();
  loverDelegates_.clear();
  ownerPortraitImage_.reset();
  loverPortraitImage_.reset();
}

void THUserPortraitManager::handleAppTerminate() { removePortraitCache(); }
