#pragma once
// Points the upload SDK at upload servers on loopback: the photo host is 127.0.0.1 with the given
// ports, and no backup addresses are offered. For every test executable that uploads to a devserver.

#include <cstdint>
#include <vector>

#include "upload/KSUploadModule2/Config/KSUploadConfigManager.h"

namespace uploadtest {

inline void useLoopbackUploadPorts(const std::vector<int64_t>& ports) {
  auto& config = KSUploadConfigManager::sharedInstance();
  config.setPhotoUrl("127.0.0.1", "127.0.0.1");
  config.appConfig().photoUploadCfg->uploadPort.assign(ports.begin(), ports.end());
  config.appConfig().photoSvrListCfg->backupIP1 = std::vector<ConfigIpRecord>{};
  config.appConfig().photoSvrListCfg->backupIP2 = std::vector<ConfigIpRecord>{};
}

}  // namespace uploadtest
