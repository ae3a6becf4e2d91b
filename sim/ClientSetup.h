#pragma once
// Points the system's client side at a devserver on loopback, as the demo round and the app host
// both do: the sandbox, the host's network, the account SDK's login server, the network service's
// facade (app and device), its names resolved to loopback and its port list. shutDownClient()
// stops the service's threads and loggers so that the sandbox can go.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ClientEndpoints {
  std::string host = "127.0.0.1";
  uint16_t loginPort = 0;
  uint16_t loginHttpPort = 0;
  std::vector<uint16_t> kynTcpPorts;
  std::vector<uint16_t> kynHttpPorts;
  // The upload server (0: none; the app host points the upload SDK at it).
  uint16_t uploadPort = 0;
  // The network service's statistics endpoint (0: none; its posts then go to a name that never
  // resolves, so that nothing is sent).
  uint16_t statPort = 0;
  // The resource server (0: none; the app shell's default portraits are served there).
  uint16_t resourcesPort = 0;
};

// The app's bundle resources: the folder $TWYN_RESOURCES names, else the source tree's
// resources/. nullopt with the reason (naming the path) when it is not a folder.
std::optional<std::string> resourcesFolder(std::string* error);

// Sets the sandbox root (an existing folder) and the client configuration; answers false with
// the reason in `error`. Returns a one-line summary of the addresses in `summary`.
bool configureClient(const std::string& sandbox, const ClientEndpoints& endpoints, std::string* summary,
                     std::string* error);

// Closes the service's sessions on its request thread, stops its threads and closes its loggers.
void shutDownClient();
