#pragma once
// The remote-control order's handlers, run in a fixed order for one order (flags and parameter),
// each only when its bit is set:
//   0x1 resource cache removed, 0x2 push registration again, 0x4 chat messages removed (then home,
//   sync point back to 1970), 0x8 favourite messages removed, 0x10 the parameter's url opened,
//   0x20 sign-out 5 s later, 0x40 emoji packages removed, 0x80 log folder, 0x100 love records removed.
// Bits above 0x100 are ignored. The stores belong to features above the shell: each installs its
// removal with setStoreAction; a store without one is skipped (and logged).
//
// Safe forms: only http and https urls are opened, through the platform's open-URL; a sign-out
// already pending is not scheduled again. The log folder ("twynhome" in the user's folder, 0x80):
// the parameter's url "remove" deletes it; a url and a date upload its regular files (UTF-8 only,
// at most kMaxLogBytes together) with a POST to that url, which must be on the app's CGI host
// (other addresses are refused and logged).
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class THServerRemoteParam;

class THServerRemoteControlHandlers {
 public:
  enum class Store { kMessages, kFavoriteMessages, kEmojiPackages, kLoveRecords };
  using StoreAction = std::function<void()>;
  static constexpr double kLogoutDelaySeconds = 5.0;
  static constexpr const char* kSyncTimeKeyPrefix = "th_last_message_update_date";
  static constexpr const char* kLogFolder = "twynhome";
  static constexpr size_t kMaxLogBytes = 64 * 1024;
  static constexpr size_t kMaxLogFiles = 256;

  // An http or https url on the app's CGI host.
  static bool isLogUploadUrl(const std::string& url);

  static void setStoreAction(Store store, StoreAction action);
  // Makes the handlers the executor of THServerRemoteControlService.
  static void install();
  // Runs one order: the parameter is read once and every handler sees the same flags and parameter.
  static void run(int32_t flags, const std::shared_ptr<THServerRemoteParam>& param);
  static bool logoutPending();
  static void resetForTesting();
};
