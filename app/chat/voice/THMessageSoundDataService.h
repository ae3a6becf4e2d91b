#pragma once
// THMessageSoundDataService: a voice clip's bytes by its clip id. From the resource cache when the
// clip is kept there under its id; else the server is asked for the clip's address
// ("twyn_voiceurl_get") and the clip is downloaded through the resource cache and kept under its id.
//
// Each user makes its own service; it serves one request at a time, and a new request replaces the
// previous one (whose caller is answered at once with kCancelledCode, and whose late answers are
// ignored). A request acts only for the account, couple and store that made it: a reply or a clip
// that comes after they changed is neither cached nor handed on (the caller hears kCancelledCode).
// Every request is answered: a reply without a
// matching clip address, an address that is not http or https, a failed or oversized download all
// answer with a failure code. Main thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "SNSLib/Request/SNSRequestServiceDelegate.h"
#include "SNSLib/Resource/SLResourceManagerDelegate.h"
#include "SNSLib/Service/THBaseService.h"
#include "app/chat/voice/THMessageSoundDataResponse.h"
#include "app/shell/THRequestOwner.h"

class THMessageSoundDataService : public THBaseService,
                                  public SNSRequestServiceDelegate,
                                  public SLResourceManagerDelegate,
                                  public std::enable_shared_from_this<THMessageSoundDataService> {
 public:
  using Block = std::function<void(const std::shared_ptr<THMessageSoundDataResponse>&)>;

  static constexpr const char* kCgiName = "twyn_voiceurl_get";
  static constexpr const char* kCommand = "twyn.cgireq.voice";
  // The transport failed, or the download did.
  static constexpr int32_t kTransportFailureCode = -404;
  // The server's reply named no address for the clip asked for (or an unusable one).
  static constexpr int32_t kNoVoiceAddressCode = THBaseServiceResponse::kNoAnswerCode;
  // The request was replaced by a newer one before its answer came.
  static constexpr int32_t kCancelledCode = -999;
  // The longest clip id taken (ids come with the partner's messages).
  static constexpr size_t kMaxClipIdBytes = 512;
  // The largest clip kept: ten minutes of the largest AMR frames, with room for a 3GP wrapping.
  static constexpr size_t kMaxClipBytes = 2 * 1024 * 1024;

  void getAudioDataWithSoundIdentifier(const std::string& identifier, Block block);

  const std::optional<std::string>& soundUrl() const { return soundUrl_; }
  const std::optional<std::string>& identifier() const { return identifier_; }

  // SNSRequestServiceDelegate
  void requestServiceResponseWithProtocol(SNSRequestService& service,
                                          const std::shared_ptr<SNSResponseProtocol>& response) override;
  // SLResourceManagerDelegate
  bool managerDidResourceLoaded(SLResourceManager& manager, const std::shared_ptr<SLResource>& res) override;
  bool managerResourceIOErrorWithUrl(SLResourceManager& manager, const std::string& url) override;

 private:
  // Hands the response to the waiting block (once) and forgets the request.
  void answer(const std::shared_ptr<THMessageSoundDataResponse>& response);
  void fail(int32_t code, std::optional<std::string> message = std::nullopt);

  Block responseBlock_;
  std::optional<std::string> soundUrl_;
  std::optional<std::string> identifier_;
  THRequestOwner owner_;
};
