/*
 * Runs asynchronous HTTP loads as CurlTransfer objects handed to CurlDriver, whose events are
 * posted back to the starting run loop and fed to handle. Each transfer is tagged with
 * generation_; a redirect restart or end bumps it so events of an older transfer are ignored. A
 * redirect reply is held in redirect_ until its transfer is done, then either followed with a new
 * transfer or, when the delegate declines, delivered as the reply. A running connection is held in
 * a process-wide set until end removes it, and a timer restarted on each head, data or progress
 * event fails idle loads. sendSynchronousRequest instead runs one blocking transfer and collects
 * its result on the caller's thread.
 */
#include "platform/net/URLConnection.h"

#include <mutex>
#include <set>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/net/internal/CurlDriver.h"
#include "platform/net/internal/CurlTransfer.h"

namespace platform {

// What a redirect reply brought: its head, the body bytes received with it and its Location
// target.
struct URLConnection::Pending {
  HTTPURLResponse response;
  Data body;
  std::string location;
};

namespace {

bool isRedirect(int32_t status) {
  // Only these statuses are followed; a 300 or 304 with Location is delivered as an ordinary
  // reply.
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

std::shared_ptr<URLConnection> URLConnection::connectionWithRequest(const URLRequest& request,
                                                                    std::weak_ptr<URLConnectionDelegate> delegate,
                                                                    bool startImmediately) {
  auto connection = std::make_shared<URLConnection>(request, std::move(delegate));
  // With startImmediately false, events go to the run loop of whichever thread later calls start.
  if (startImmediately) connection->start();
  return connection;
}

namespace {

// Running connections are held here until they end, as the platform's loading system holds them:
// a caller may drop its reference to a running connection. A connection still running when the
// process ends stays reachable from here rather than from itself alone.
std::mutex gRunningConnectionsMutex;
std::set<std::shared_ptr<URLConnection>>& runningConnections() {
  // Allocated once and never freed, so the set outlives static destruction.
  static auto* running = new std::set<std::shared_ptr<URLConnection>>();
  return *running;
}

}  // namespace

URLConnection::URLConnection(const URLRequest& request, std::weak_ptr<URLConnectionDelegate> delegate)
    : original_(request), current_(request), delegate_(std::move(delegate)) {}

URLConnection::~URLConnection() {
  if (transfer_) CurlDriver::remove(transfer_);
  if (timer_) timer_->invalidate();
}

void URLConnection::start() {
  // A second start, or start after cancel (which sets started_), does nothing.
  if (started_) return;
  started_ = true;
  auto loop = RunLoop::current();
  loop_ = loop;
  running_ = true;
  {
    std::lock_guard lock(gRunningConnectionsMutex);
    // Inserted before validation, so even an invalid request stays alive until its failure is
    // reported.
    runningConnections().insert(shared_from_this());
  }
  if (NetError error = CurlTransfer::validate(current_)) {
    // Reported from the loop, as every other outcome.
    std::weak_ptr<URLConnection> weak = weak_from_this();
    // The bumped generation ties the posted failure to this attempt; a cancel before it runs
    // clears running_ and bumps generation_ again, so the failure is dropped.
    generation_++;
    loop->post([weak, generation = generation_, error] {
      auto self = weak.lock();
      if (self && self->running_ && self->generation_ == generation) self->fail(error);
    });
    return;
  }
  startTransfer();
  restartTimer();
}

void URLConnection::startTransfer() {
  // Resets per-transfer state: progress counting restarts at 0 and any redirect reply of the
  // previous transfer is dropped.
  generation_++;
  lastSent_ = 0;
  redirect_.reset();
  std::weak_ptr<URLConnection> weak = weak_from_this();
  std::weak_ptr<RunLoop> weakLoop = loop_;
  uint64_t generation = generation_;
  // The sink may run on another thread; it only posts to the loop, and handle runs there with the
  // generation captured now.
  auto sink = [weak, weakLoop, generation](CurlTransfer::Event&& event) {
    auto loop = weakLoop.lock();
    if (!loop) return;
    loop->post([weak, generation, event = std::move(event)]() mutable {
      if (auto self = weak.lock())
        self->handle(generation, static_cast<int>(event.type), std::move(event.response), std::move(event.data),
                     event.sent, event.sendTotal, std::move(event.error));
    });
  };
  // Unlike sendSynchronousRequest, which passes true and the request's timeout, this passes false
  // and 0; idle time is measured by restartTimer's timer.
  transfer_ = std::make_shared<CurlTransfer>(current_, std::move(sink), false, 0);
  // The limit is read now, so setMaxBodyLength affects only transfers started later, including
  // redirect follow-ups.
  transfer_->setMaxBodyLength(maxBodyLength_);
  CurlDriver::add(transfer_);
}

void URLConnection::restartTimer() {
  auto loop = loop_.lock();
  if (!loop) return;
  // The current request's interval is used, so a followed redirect may change it.
  Duration timeout = seconds(current_.timeoutInterval());
  if (timer_ && timer_->isValid()) {
    // A live timer is moved rather than recreated: each call gives a full timeout from now.
    timer_->setFireDate(Clock::now() + timeout);
    return;
  }
  std::weak_ptr<URLConnection> weak = weak_from_this();
  timer_ = Timer::scheduled(
      timeout, false,
      [weak] {
        auto self = weak.lock();
        // Fires only while running; fail then ends the load and removes the transfer.
        if (self && self->running_) self->fail(NetError::url(NetErrorKind::TimedOut));
      },
      loop);
}

void URLConnection::handle(uint64_t generation, int type, HTTPURLResponse response, Data data, int64_t sent,
                           int64_t total, NetError error) {
  // Drops events of a superseded transfer or of a load that has ended.
  if (generation != generation_ || !running_) return;
  // Keeps the connection alive through delegate callbacks that may drop the last outside
  // reference.
  auto keep = shared_from_this();
  auto delegate = delegate_.lock();
  switch (static_cast<CurlTransfer::EventType>(type)) {
    case CurlTransfer::EventType::Response: {
      restartTimer();
      auto location = response.valueForHTTPHeaderField("Location");
      // A redirect head is not reported yet; its body is collected and the decision waits for
      // Done. Example: 302 with Location /b is held, while 302 without Location is an ordinary
      // reply.
      if (isRedirect(response.statusCode()) && location && !location->empty()) {
        redirect_ = std::make_unique<Pending>(Pending{std::move(response), {}, *location});
        return;
      }
      if (delegate) delegate->connectionDidReceiveResponse(*this, response);
      break;
    }
    case CurlTransfer::EventType::Data:
      restartTimer();
      if (redirect_) {
        append(redirect_->body, data);
      } else if (delegate) {
        delegate->connectionDidReceiveData(*this, data);
      }
      break;
    case CurlTransfer::EventType::SentProgress: {
      restartTimer();
      // Progress events carry cumulative counts and the delegate also gets the increment: sent
      // 4096 then 10240 reports 4096 then 6144.
      int64_t written = sent - lastSent_;
      lastSent_ = sent;
      if (delegate) delegate->connectionDidSendBodyData(*this, written, sent, total);
      break;
    }
    case CurlTransfer::EventType::Done: {
      // Dropped here, so end() does not call CurlDriver::remove for a transfer that has reported
      // Done.
      transfer_.reset();
      if (error) {
        fail(error);
        return;
      }
      if (redirect_) {
        auto pending = std::move(redirect_);
        // Counted over the life of the connection: the 17th redirect fails with TooManyRedirects.
        if (++redirects_ > kMaxRedirects) {
          fail(NetError::url(NetErrorKind::TooManyRedirects));
          return;
        }
        URLRequest proposed = current_;
        // Location may be relative, so it is resolved against the URL that answered.
        proposed.setURL(CurlTransfer::resolveURL(current_.URL(), pending->location));
        int32_t status = pending->response.statusCode();
        const auto& method = current_.HTTPMethod();
        if ((status == 301 || status == 302 || status == 303) && method != "GET" && method != "HEAD") {
          // As browsers do: the redirected request is a GET without the body.
          proposed.setHTTPMethod("GET");
          proposed.setHTTPBody({});
          proposed.setValue(std::nullopt, "Content-Type");
          proposed.setValue(std::nullopt, "Content-Length");
        }
        // With no delegate the proposed request is followed as is.
        std::optional<URLRequest> next = proposed;
        if (delegate) next = delegate->connectionWillSendRequest(*this, proposed, pending->response);
        if (generation != generation_ || !running_) return;  // cancelled from the callback
        if (next) {
          current_ = *next;
          // A request returned by the delegate is validated again before its transfer starts.
          if (NetError invalid = CurlTransfer::validate(current_)) {
            fail(invalid);
            return;
          }
          startTransfer();
          restartTimer();
          return;
        }
        // Declined: the redirect reply is the reply.
        if (delegate) delegate->connectionDidReceiveResponse(*this, pending->response);
        // Each delegate call may cancel the load, so the state is checked before the next call.
        if (generation != generation_ || !running_) return;
        if (delegate && !pending->body.empty()) delegate->connectionDidReceiveData(*this, pending->body);
        if (generation != generation_ || !running_) return;
      }
      // end runs before the finish callback, so the delegate sees isRunning false and a cancel
      // there does nothing.
      end();
      if (delegate) delegate->connectionDidFinishLoading(*this);
      break;
    }
  }
}

void URLConnection::end() {
  // A second call finds no timer, transfer or set entry, so it changes nothing but generation_.
  running_ = false;
  generation_++;
  if (timer_) timer_->invalidate();
  timer_.reset();
  if (transfer_) CurlDriver::remove(transfer_);
  transfer_.reset();
  redirect_.reset();
  std::shared_ptr<URLConnection> last;  // released after the lock
  if (auto self = weak_from_this().lock()) {
    std::lock_guard lock(gRunningConnectionsMutex);
    auto it = runningConnections().find(self);
    if (it != runningConnections().end()) {
      last = *it;
      runningConnections().erase(it);
    }
  }
}

void URLConnection::fail(const NetError& error) {
  // keep holds the connection past end(), which may drop the set's reference, until the delegate
  // has been told.
  auto keep = shared_from_this();
  end();
  // Without the query, which may carry tickets.
  TWYN_LOG_DEBUG("load of {} failed: {}", current_.URL().substr(0, current_.URL().find('?')), error.description());
  // The delegate is told after end, so isRunning is false in the callback.
  if (auto delegate = delegate_.lock()) delegate->connectionDidFailWithError(*this, error);
}

void URLConnection::cancel() {
  // Setting started_ makes a later start do nothing, so a connection cancelled before starting
  // never runs.
  started_ = true;
  if (!running_) return;
  auto keep = shared_from_this();
  end();
}

size_t URLConnection::runningCount() {
  std::lock_guard lock(gRunningConnectionsMutex);
  return runningConnections().size();
}

std::optional<Data> URLConnection::sendSynchronousRequest(const URLRequest& request, HTTPURLResponse* response,
                                                          NetError* error, size_t maxBodyLength) {
  // An invalid request fails before any transfer exists, leaving response untouched.
  if (NetError invalid = CurlTransfer::validate(request)) {
    if (error) *error = invalid;
    return std::nullopt;
  }
  std::optional<HTTPURLResponse> head;
  Data body;
  NetError failure;
  CurlTransfer transfer(
      request,
      [&](CurlTransfer::Event&& event) {
        switch (event.type) {
          case CurlTransfer::EventType::Response:
            head = std::move(event.response);
            body.clear();  // a followed redirect's body is not the reply's
            break;
          case CurlTransfer::EventType::Data:
            append(body, event.data);
            break;
          case CurlTransfer::EventType::SentProgress:
            break;
          case CurlTransfer::EventType::Done:
            // Done's error, which may be none, decides the outcome.
            failure = event.error;
            break;
        }
      },
      true, request.timeoutInterval());
  // A zero limit means the default.
  transfer.setMaxBodyLength(maxBodyLength > 0 ? maxBodyLength : kDefaultMaxBodyLength);
  transfer.perform();
  // A transfer that ended with no head and no error still fails, reported as BadServerResponse.
  if (failure || !head) {
    if (error) *error = failure ? failure : NetError::url(NetErrorKind::BadServerResponse);
    return std::nullopt;
  }
  if (response) *response = *head;
  // Cleared on success so an earlier value in the caller's variable does not remain.
  if (error) *error = NetError();
  return body;
}

}  // namespace platform
