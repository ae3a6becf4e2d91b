#pragma once
// The app side of the game's server calls and avatar downloads. THServiceNativeAdapter sends a
// call through SNSRequestService under the game's command and hands the reply's "data" (as JSON
// text) or its failure back to the game's proxy; THImageDownloadNativeAdapter asks SLResourceManager
// for an avatar and answers with the cached file's path. Both answer only for the account, couple
// and store that asked: an answer that comes after they changed reaches the game as a failure. A
// proxy that goes away detaches its adapter first, so a late answer reaches nobody. Main thread
// only.

#include <memory>
#include <optional>
#include <string>

#include "Game/moatkeep/Classes/kyn/CgiTaskNativeProxy.h"
#include "Game/moatkeep/Classes/kyn/ImageDownloadNativeProxy.h"
#include "SNSLib/Request/SNSRequestServiceDelegate.h"
#include "SNSLib/Resource/SLResourceManagerDelegate.h"
#include "SNSLib/Service/THBaseService.h"
#include "app/shell/THRequestOwner.h"

class THServiceNativeAdapter : public THBaseService,
                               public SNSRequestServiceDelegate,
                               public CgiTaskAdapter,
                               public std::enable_shared_from_this<THServiceNativeAdapter> {
 public:
  void requestStandardCgi(const std::string& cgi, const std::string& command,
                          const std::map<std::string, std::string>& params, CgiTaskNativeProxy* proxy) override;
  void detach() override { proxy_ = nullptr; }
  void requestServiceResponseWithProtocol(SNSRequestService& service,
                                          const std::shared_ptr<SNSResponseProtocol>& response) override;

 private:
  CgiTaskNativeProxy* proxy_ = nullptr;
  // Whose the request in flight is: its reply reaches the game only while they are current.
  THRequestOwner owner_;
};

class THImageDownloadNativeAdapter : public SLResourceManagerDelegate,
                                     public ImageDownloadAdapter,
                                     public std::enable_shared_from_this<THImageDownloadNativeAdapter> {
 public:
  void downloadImage(const std::string& url, ImageDownloadNativeProxy* proxy) override;
  void cancel(const std::string& url) override;
  void detach() override;
  bool managerDidResourceLoaded(SLResourceManager& manager, const std::shared_ptr<SLResource>& resource) override;
  bool managerResourceIOErrorWithUrl(SLResourceManager& manager, const std::string& url) override;

 private:
  ImageDownloadNativeProxy* proxy_ = nullptr;
  // Whose the download is: its picture reaches the game only while they are current.
  THRequestOwner owner_;
};
