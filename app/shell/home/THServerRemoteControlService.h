#pragma once
// THServerRemoteControlService: runs the server's remote-control flags after every main-page
// answer. The flag handlers belong to the remote-control feature, which installs them as the
// executor; without one the flags are only logged.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class THServerRemoteControlService {
 public:
  using Executor = std::function<void(int32_t flags, const std::optional<std::string>& param)>;

  static std::shared_ptr<THServerRemoteControlService> sharedServiceRemoteControlService();
  static void resetForTesting();

  void setExecutor(Executor executor) { executor_ = std::move(executor); }
  void executeWithFlags(int32_t flags, const std::optional<std::string>& param);

 private:
  Executor executor_;
};
