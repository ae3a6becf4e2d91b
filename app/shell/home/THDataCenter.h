#pragma once
// THDataCenter: the keyed pool of the app's in-memory models; the current home info lives under
// "THHomeDataModel". Emptied at every logout. Main thread only.

#include <map>
#include <memory>
#include <string>

#include "platform/foundation/NotificationCenter.h"

class THHomeInfo;
class THUserInfo;

namespace platform {
class ValueObject;
}

class THDataCenter {
 public:
  static constexpr const char* kHomeDataModelKey = "THHomeDataModel";
  static constexpr const char* kScoreDataModelKey = "THScoreDataModelKey";
  static constexpr const char* kLogoutNotification = "SNSLoginServiceLogoutNotification";

  static std::shared_ptr<THDataCenter> defaultDataCenter();
  static void resetForTesting();

  THDataCenter();

  // A null model is ignored: the key keeps its earlier model.
  void saveDataModel(const std::shared_ptr<platform::ValueObject>& model, const std::string& key);
  std::shared_ptr<platform::ValueObject> dataModelForKey(const std::string& key) const;

  std::shared_ptr<THHomeInfo> homeInfo() const;
  std::shared_ptr<THUserInfo> ownerInfo() const;
  std::shared_ptr<THUserInfo> loverInfo() const;

  void handleLogout();

 private:
  std::map<std::string, std::shared_ptr<platform::ValueObject>> dataPool_;
  platform::NotificationCenter::ObserverToken logoutObserver_;
};
