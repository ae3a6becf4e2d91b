#pragma once
// THEmojiDownloadItem: one requested package download: the package, its archive URL, the obtain
// reply (its "itemarr" lists the emoji), the bytes so far and the status (1 waiting, 2
// downloading, 3 installing, 4 installed, 5 failed). The object of the download notifications.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/richtext/emoji/THEmojiPackage.h"
#include "app/shell/THRequestOwner.h"
#include "platform/foundation/Value.h"

class THEmojiDownloadItem : public platform::ValueObject {
 public:
  enum Status : int32_t { kWaiting = 1, kDownloading = 2, kInstalling = 3, kInstalled = 4, kFailed = 5 };

  std::string className() const override { return "THEmojiDownloadItem"; }

  std::string identifier;
  std::string url;
  std::shared_ptr<THEmojiPackage> package;
  platform::Value config;
  int32_t bytesLoaded = 0;
  int32_t bytesTotal = -1;
  int32_t status = kWaiting;
  // The store file of the account that obtained the package, and whose it is (account, couple,
  // store): the package is installed only while all of them are still the same (another
  // account's store after a logout and login, or another couple's, is left alone).
  std::optional<std::string> store;
  THRequestOwner owner;
};
