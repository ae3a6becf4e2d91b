#pragma once
// EVRUser: the reporting user, as the event store keeps it: the device id when the record was
// made, the user-type bits sent as "ut", the app version last seen and when the type last changed.

#include <cstdint>
#include <string>

class EVRUser {
 public:
  const std::string& uid() const { return uid_; }
  void setUid(std::string v) { uid_ = std::move(v); }
  int32_t userType() const { return userType_; }
  void setUserType(int32_t v) { userType_ = v; }
  const std::string& appVer() const { return appVer_; }
  void setAppVer(std::string v) { appVer_ = std::move(v); }
  uint32_t tagTime() const { return tagTime_; }
  void setTagTime(uint32_t v) { tagTime_ = v; }

 private:
  std::string uid_;
  int32_t userType_ = 0;
  std::string appVer_;
  uint32_t tagTime_ = 0;
};
