/*
 * Keeps one process-wide pool of models keyed by name, created on first use and emptied on every
 * logout notification. The current couple's home info is read back from the pool by type, and the
 * owner and partner come from it, so all three readers return null until a home info has been
 * saved.
 */
#include "app/shell/home/THDataCenter.h"

#include "SNSLib/Service/THDateUtil.h"
#include "app/shell/home/THHomeInfo.h"
#include "platform/foundation/Immortal.h"

namespace {
platform::Immortal<std::shared_ptr<THDataCenter>> gDataCenterInstance;
}  // namespace

std::shared_ptr<THDataCenter> THDataCenter::defaultDataCenter() {
  // On first creation this also gives the date helper a reader that looks up the global on each
  // call, so after resetForTesting or a logout it yields no house key.
  if (!*gDataCenterInstance) {
    *gDataCenterInstance = std::make_shared<THDataCenter>();
    // The install date of the running build is kept per couple: tell the date helper whose.
    THDateUtil::setHouseKeyReader([]() -> std::optional<std::string> {
      auto home = *gDataCenterInstance ? (*gDataCenterInstance)->homeInfo() : nullptr;
      return home ? home->houseKey : std::nullopt;
    });
  }
  return *gDataCenterInstance;
}

void THDataCenter::resetForTesting() { gDataCenterInstance->reset(); }

THDataCenter::THDataCenter() {
  logoutObserver_ = platform::NotificationCenter::defaultCenter().addObserverForName(
      kLogoutNotification, platform::Value(), [this](const platform::Notification&) { handleLogout(); });
}

void THDataCenter::saveDataModel(const std::shared_ptr<platform::ValueObject>& model, const std::string& key) {
  if (!model) return;
  dataPool_[key] = model;
}

std::shared_ptr<platform::ValueObject> THDataCenter::dataModelForKey(const std::string& key) const {
  auto it = dataPool_.find(key);
  return it == dataPool_.end() ? nullptr : it->second;
}

std::shared_ptr<THHomeInfo> THDataCenter::homeInfo() const {
  // A model of another class saved under the home key reads as null here.
  return std::dynamic_pointer_cast<THHomeInfo>(dataModelForKey(kHomeDataModelKey));
}

std::shared_ptr<THUserInfo> THDataCenter::ownerInfo() const {
  auto home = homeInfo();
  return home ? home->userInfo : nullptr;
}

std::shared_ptr<THUserInfo> THDataCenter::loverInfo() const {
  auto home = homeInfo();
  return home ? home->pairInfo : nullptr;
}

void THDataCenter::handleLogout() { dataPool_.clear(); }
