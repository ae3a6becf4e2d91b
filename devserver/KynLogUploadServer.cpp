/*
 * Records each POST to "/" and answers it from the installed responder, or with the forced failure
 * status. Every upload is stored under the mutex, and the condition variable that waitForUploads
 * sleeps on is woken.
 */
#include "devserver/KynLogUploadServer.h"

KynLogUploadServer::KynLogUploadServer(std::string name, std::string host, uint16_t port)
    : HttpServer(std::move(name), std::move(host), port) {
  route("POST", "/", [this](const HttpRequest& request) { return handle(request); });
}

KynLogUploadServer::~KynLogUploadServer() {
  // The server is stopped in this destructor, which runs before the members that handle() uses are
  // destroyed.
  stop();
}

void KynLogUploadServer::setResponder(Responder responder) {
  std::lock_guard lock(mutex_);
  responder_ = std::move(responder);
}

void KynLogUploadServer::setFailureStatus(std::optional<int> status) {
  std::lock_guard lock(mutex_);
  failureStatus_ = status;
}

std::vector<KynLogUploadServer::Upload> KynLogUploadServer::uploads() const {
  std::lock_guard lock(mutex_);
  return uploads_;
}

bool KynLogUploadServer::waitForUploads(size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return uploads_.size() >= count; });
}

// The upload is stored, and waiters are woken, before the failure status or responder is looked
// at, so failed and unanswered uploads are counted too. The responder is copied out so that it
// runs without the lock held.
HttpResponse KynLogUploadServer::handle(const HttpRequest& request) {
  Responder responder;
  std::optional<int> failure;
  {
    std::lock_guard lock(mutex_);
    uploads_.push_back(
        {request.header("host").value_or(""), request.header("content-type").value_or(""), request.body});
    changed_.notify_all();
    responder = responder_;
    failure = failureStatus_;
  }
  if (failure) return HttpResponse::text(*failure, "failing on purpose");
  // Having no responder, or a responder that answers none, gives a 400 response with an empty
  // body.
  std::optional<platform::Data> reply = responder ? responder(request.body) : std::nullopt;
  if (!reply) return HttpResponse::text(400, "");
  return HttpResponse::bytes(200, std::move(*reply));
}
