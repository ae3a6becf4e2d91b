#pragma once
// The share SDK's entry point: registration with the messaging app Parley, requests and
// responses sent to it through exchange records and URLs, and the URLs with which Parley opens
// this app turned back into requests and responses for the app's delegate.
//
// Replies are believed only when they come from the application that answers Parley's scheme
// and when they answer a request this app sent and has not yet had answered: a share answer
// needs a share on its way, an authorisation answer must carry back the state that was sent
// (one is made up when the app gives none), and a payment callback needs a payment on its way.
// Anything else is refused before the pasteboards are touched.
//
// Main thread only. An empty app id, text or state stands for none.

#include <map>
#include <memory>
#include <string>

#include "share/BaseReq.h"
#include "share/BaseResp.h"
#include "share/PYApiDelegate.h"

class PayReq;
class SendAuthReq;

class PYApi {
 public:
  // Registers the app id with Parley (kept also when publishing fails); NO for no app id.
  static bool registerApp(const std::string& appId);
  static bool registerApp(const std::string& appId, const std::string& description);
  // Whether Parley can be opened for this app (NO before registration).
  static bool isPYAppInstalled();
  // Whether the platform can open "parley://".
  static bool isPYAppSupportApi();
  // The web address of Parley's store page.
  static std::string getPYAppInstallUrl();
  static std::string getApiVersion();
  // Drops the kept conversation account and opens Parley; NO before registration.
  static bool openPYApp();

  // A URL with which this app was opened, and the application that opened it (as the platform
  // tells). YES when it was a callback or a record of Parley handed to the delegate, or a record
  // of Parley that needed no delegate call.
  static bool handleOpenURL(const std::string& url, const std::string& sourceApplication,
                            const std::shared_ptr<PYApiDelegate>& delegate);
  // The authorisation and payment callbacks ("<app id>://oauth", "<app id>://pay/").
  static bool handleAuthOpenUrl(const std::string& url, const std::string& sourceApplication,
                                const std::shared_ptr<PYApiDelegate>& delegate);
  static bool handlePayOpenUrl(const std::string& url, const std::string& sourceApplication,
                               const std::shared_ptr<PYApiDelegate>& delegate);

  // Sends a request or a response to Parley: an exchange record on the pasteboard, then Parley's
  // URL. Answers whether the platform opened the URL.
  static bool sendReq(const std::shared_ptr<BaseReq>& req);
  static bool sendResp(const std::shared_ptr<BaseResp>& resp);
  // Authorisation and payment requests go to auth() and pay(); anything else answers NO.
  static bool safeSendReq(const std::shared_ptr<BaseReq>& req);
  // Opens Parley's authorisation URL; NO for no request or an empty scope.
  static bool auth(const std::shared_ptr<SendAuthReq>& req);
  // Opens Parley's payment URL; NO unless package, partner id, prepay id, sign and nonce are set.
  static bool pay(const std::shared_ptr<PayReq>& req);

  // The query split at "&" and each piece at "="; pieces without "=" are skipped. Values are not
  // percent-decoded.
  static std::map<std::string, std::string> parseURLParams(const std::string& query);

  // The registered app id and the kept conversation account.
  static std::string registeredAppId();
  static std::string keptConversationAccount();
  // Forgets the registration, the kept account and the requests on their way.
  static void resetForTesting();
};
