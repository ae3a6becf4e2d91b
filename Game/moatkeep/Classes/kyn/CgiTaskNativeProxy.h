#pragma once
// One server call of the game: the CGI name, the command and the parameters, and two plain
// callbacks. The call itself goes through an adapter that the app installs (its request
// framework); deleting the proxy detaches it, so a reply that comes later reaches nobody.

#include <functional>
#include <map>
#include <memory>
#include <string>

class CgiTaskNativeProxy;

// The app side of a call.
class CgiTaskAdapter {
 public:
  virtual ~CgiTaskAdapter() = default;
  // Sends the call; the adapter answers through proxy->notifySuccess / notifyFailure, once.
  virtual void requestStandardCgi(const std::string& cgi, const std::string& command,
                                  const std::map<std::string, std::string>& params, CgiTaskNativeProxy* proxy) = 0;
  // The proxy is going away: forget it.
  virtual void detach() = 0;
};

class CgiTaskNativeProxy {
 public:
  using SuccessCallback = void (*)(const std::string& data, void* userData);
  using FailureCallback = void (*)(int code, const std::string& message, void* userData);
  using AdapterFactory = std::function<std::shared_ptr<CgiTaskAdapter>()>;
  static constexpr const char* kCommand = "twyn.cgireq.gamehm";
  // The failure code of a call the app withdrew before its answer (a relogin, a logout): not an
  // error of the server or the network, and nothing to show.
  static constexpr int kCancelledCode = -999;

  // Set by the app when it installs the game; without one a call fails at once with -500.
  static void setAdapterFactory(AdapterFactory factory);

  CgiTaskNativeProxy(std::string cgi, std::string command);
  virtual ~CgiTaskNativeProxy();
  CgiTaskNativeProxy(const CgiTaskNativeProxy&) = delete;
  CgiTaskNativeProxy& operator=(const CgiTaskNativeProxy&) = delete;

  void setParam(const std::string& key, const std::string& value) { params_[key] = value; }
  const std::map<std::string, std::string>& params() const { return params_; }
  const std::string& cgi() const { return cgi_; }
  const std::string& command() const { return command_; }
  void setCallbacks(SuccessCallback success, FailureCallback failure) {
    success_ = success;
    failure_ = failure;
  }
  void setUserData(void* userData) { userData_ = userData; }
  void execute();
  void notifySuccess(const std::string& data);
  void notifyFailure(int code, const std::string& message);

 private:
  std::shared_ptr<CgiTaskAdapter> adapter_;
  std::string cgi_;
  std::string command_;
  std::map<std::string, std::string> params_;
  SuccessCallback success_ = nullptr;
  FailureCallback failure_ = nullptr;
  void* userData_ = nullptr;
};
