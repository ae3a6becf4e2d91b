/*
 * Drives chat rounds for the host. sendMessages validates the command, then sends each message
 * through sendOne, which feeds the open chat's input controller as a user would. sendOne finds the
 * resulting message among the send service's new requests or as the newest stored row. runUntil
 * advances the host clock in small steps with short real waits, so both timers and network replies
 * progress. storeRows pages the message store, residentBytes reads the resident size, and
 * killAtStoreCommit arms a store hook that kills the process at a chosen commit.
 */
#include "sim/host/HostChatRounds.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <set>
#include <sstream>
#include <vector>

#include "app/chat/input/THMessageInputViewController.h"
#include "app/chat/model/THMessage.h"
#include "app/chat/model/THMessageAttachment.h"
#include "app/chat/model/THMessageDataBase.h"
#include "app/chat/plugins/THInputPluginsView.h"
#include "app/chat/screen/THMessageViewController.h"
#include "app/chat/service/THMessageSendService.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "devserver/control/ControlChannel.h"
#include "platform/data/SqliteDatabase.h"
#include "platform/graphics/Image.h"
#include "platform/media/MotionManager.h"
#include "platform/ui/UITester.h"
#include "sim/host/HostApp.h"

using platform::Value;

namespace host_chat_rounds {

namespace {

// The chat is whatever the navigator shows now; nullptr when the top controller is not a message
// screen.
std::shared_ptr<THMessageViewController> openChat() {
  auto navigator = THViewControllerNavigator::sharedNavigator();
  return std::dynamic_pointer_cast<THMessageViewController>(navigator ? navigator->currentViewController() : nullptr);
}

// The clock moves in small steps while a message waits (its upload's and its answer's timers run
// on it), each step after a short real wait for the network.
bool runUntil(platform::UITester& tester, const std::function<bool()>& done, double clockSeconds) {
  // Each pass pumps, checks done, waits up to 20 ms of real time, then moves the clock 0.05 s. For
  // 30 clock seconds that is about 600 passes, so the real waiting stays near 12 s plus pump time.
  // done is checked once more after the last step.
  constexpr double kStep = 0.05;
  constexpr auto kRealWait = std::chrono::milliseconds(20);
  for (double moved = 0; moved <= clockSeconds; moved += kStep) {
    tester.pump();
    if (done() || tester.waitUntil(done, kRealWait)) return true;
    tester.pump(kStep);
  }
  return done();
}

// The newest stored message when it is not `before` (the store hands back one object per row
// while it is held).
std::shared_ptr<THMessage> newMessageSince(const std::shared_ptr<THMessage>& before) {
  // Comparing shared pointers works here because the store returns the same object for a row while
  // it is held, and `before` holds the previous newest one.
  auto latest = THMessageDataBase::sharedDataBase()->latestMessage();
  return latest && latest != before ? latest : nullptr;
}

std::optional<std::string> sendOne(HostApp& host, const std::string& kind, const std::string& text,
                                   const std::shared_ptr<platform::Image>& picture, bool wait,
                                   std::shared_ptr<THMessage>* sent) {
  auto& tester = host.tester();
  auto chat = openChat();
  if (!chat || !chat->inputViewController() || !chat->inputViewController()->msgInputView)
    return std::string("no chat is open");
  auto input = chat->inputViewController();
  auto& bar = *input->msgInputView;
  // Snapshots taken before acting: the newest stored message and every message already held by the
  // send service. Anything outside them afterwards is this call's message.
  const auto before = THMessageDataBase::sharedDataBase()->latestMessage();
  auto service = THMessageSendService::sharedService();
  std::set<const THMessage*> inFlight;
  for (const auto& request : service->requests()) inFlight.insert(request->message.get());
  if (kind == "text") {
    input->messageInputViewDidSubmitWithText(bar, text);
  } else if (kind == "picture") {
    input->didSelectImage(picture);
  } else if (kind == "voice") {
    // The record button is held for kVoiceSeconds of host clock between touch down and touch up,
    // followed by one more pump.
    input->messageInputViewDidRecordBtnTouchDown(bar);
    tester.pump(kVoiceSeconds);
    input->messageInputViewDidRecordBtnTouchUp(bar);
    tester.pump();
  } else if (kind == "poke") {
    // The poke screen: three swings, then it sends and goes back to a new chat screen.
    input->messageInputViewDidInvokePluginURI(bar, THInputPluginsView::kPokerURI);
    tester.pump(1);
    platform::MotionFeed::feedShake(3);
    // The poke must both store a new message and leave a chat screen other than the one it started
    // from.
    const bool back = runUntil(
        tester, [&] { return newMessageSince(before) && openChat() && openChat() != chat; }, kSendWaitSeconds);
    if (!back) return std::string("the poke screen did not send and go back to the chat");
  } else {
    return "no kind \"" + kind + "\" (text, voice, picture, poke)";
  }
  // The message the send service took (one sent at once may be gone from it: the newest stored).
  for (const auto& request : service->requests())
    if (request->message && !inFlight.count(request->message.get())) *sent = request->message;
  if (!*sent) *sent = newMessageSince(before);
  if (!*sent) return kind + ": no message was made";
  auto message = *sent;
  // When waiting, a message still sending after kSendWaitSeconds is returned anyway; the caller
  // counts only the Failed state.
  if (wait)
    runUntil(
        tester, [&] { return message->state() != kTHMessageStateSending; }, kSendWaitSeconds);
  return std::nullopt;
}

// Splits on commas and drops empty pieces, so "text,,voice," gives text and voice. Spaces are
// kept, so " voice" later fails as an unknown kind.
std::vector<std::string> kindsOf(const std::string& list) {
  std::vector<std::string> out;
  std::stringstream words(list);
  for (std::string word; std::getline(words, word, ',');)
    if (!word.empty()) out.push_back(word);
  return out;
}

}  // namespace

// Everything is checked before sending: count from 1 to kMaxSend, a nonempty list of known kinds,
// and the picture file, loaded once if any picture kind appears. Kinds cycle by index:
// kinds=text,voice with count 3 sends text, voice, text, numbered first, first+1 and first+2. The
// first failing send aborts the round without returning the ids already sent.
std::optional<Value> sendMessages(HostApp& host, const Value& command, std::string* why) {
  const int64_t count = control::integer(command, "count", 1);
  if (count < 1 || count > kMaxSend) {
    *why = "count is 1 to " + std::to_string(kMaxSend);
    return std::nullopt;
  }
  const auto kinds = kindsOf(control::text(command, "kinds", "text"));
  if (kinds.empty()) {
    *why = "kinds lists text, voice, picture or poke";
    return std::nullopt;
  }
  std::shared_ptr<platform::Image> picture;
  for (const auto& kind : kinds) {
    if (kind != "text" && kind != "voice" && kind != "picture" && kind != "poke") {
      *why = "no kind \"" + kind + "\" (text, voice, picture, poke)";
      return std::nullopt;
    }
    if (kind == "picture" && !picture) {
      picture = platform::Image::imageWithContentsOfFile(control::text(command, "file"));
      if (!picture) {
        *why = "a picture message needs file=PICTURE, a readable picture";
        return std::nullopt;
      }
    }
  }
  const std::string prefix = control::text(command, "prefix");
  const int64_t first = control::integer(command, "first", 1);
  // Waiting is on unless wait is given as false.
  const bool wait = command["wait"] != Value(false);
  Value ids = Value::emptyArray();
  int64_t failed = 0;
  for (int64_t i = 0; i < count; ++i) {
    const std::string& kind = kinds[static_cast<size_t>(i) % kinds.size()];
    std::shared_ptr<THMessage> message;
    if (auto error = sendOne(host, kind, prefix + std::to_string(first + i), picture, wait, &message)) {
      *why = "message " + std::to_string(i + 1) + ": " + *error;
      return std::nullopt;
    }
    ids.push(message->clientIdentifier().value_or(""));
    // Counts messages whose state was Failed when the loop moved on.
    failed += message->state() == kTHMessageStateFailed;
  }
  Value out = Value::emptyDictionary();
  out.set("sent", ids);
  out.set("failed", failed);

  return out;
}

// Checks that from is at least 0 and count is 0 to kMaxStoreRows; count defaults to the maximum. A
// null allMessages means no store is open. total is the full message count, while messages holds
// the window passed to messageWithFetchLimit as limit, then offset.
std::optional<Value> storeRows(const Value& command, std::string* why) {
  const int64_t from = control::integer(command, "from", 0);
  const int64_t count = control::integer(command, "count", kMaxStoreRows);
  if (from < 0 || count < 0 || count > kMaxStoreRows) {
    *why = "from is at least 0, count 0 to " + std::to_string(kMaxStoreRows);
    return std::nullopt;
  }
  auto db = THMessageDataBase::sharedDataBase();
  auto all = db->allMessages();
  if (!all) {
    *why = "no chat store is open";
    return std::nullopt;
  }
  auto rows = db->messageWithFetchLimit(static_cast<int32_t>(count), static_cast<int32_t>(from), true);
  Value list = Value::emptyArray();
  // A missing page gives an empty list.
  for (const auto& m : rows.value_or(THMessageDataBase::Messages{})) {
    Value item = Value::emptyDictionary();
    item.set("id", m->identifier().value_or(""));
    item.set("localid", m->clientIdentifier().value_or(""));
    item.set("state", static_cast<int64_t>(m->state()));
    item.set("type", static_cast<int64_t>(m->type()));
    item.set("attachment", static_cast<int64_t>(m->attachmentType()));
    item.set("content", m->content().value_or(""));
    list.push(std::move(item));
  }
  Value out = Value::emptyDictionary();
  out.set("total", static_cast<int64_t>(all->size()));
  out.set("messages", list);
  return out;
}

// The second field of statm counts resident pages, and multiplying by the page size gives bytes:
// 2500 pages at 4096 bytes is 10240000. Any open or parse failure gives 0.
int64_t residentBytes() {
  FILE* file = std::fopen("/proc/self/statm", "r");
  if (!file) return 0;
  long long size = 0, resident = 0;
  const int read = std::fscanf(file, "%lld %lld", &size, &resident);
  std::fclose(file);
  if (read != 2) return 0;
  return static_cast<int64_t>(resident) * static_cast<int64_t>(::sysconf(_SC_PAGESIZE));
}

// The shared counter starts at after, and each commit decrements it and returns while the old
// value was positive; after=2 lets two commits through and kills at the third. The line goes out
// through a raw write to descriptor 2, and SIGKILL runs no handler or cleanup.
void killAtStoreCommit(int64_t after) {
  auto left = std::make_shared<std::atomic<int64_t>>(after);
  platform::SqliteDatabase::setBeforeCommitHookForTesting([left] {
    if (left->fetch_sub(1) > 0) return;
    static const char kLine[] = "host: killed at a store commit on purpose\n";
    [[maybe_unused]] auto written = ::write(2, kLine, sizeof kLine - 1);
    ::kill(::getpid(), SIGKILL);
  });
}

}  // namespace host_chat_rounds
