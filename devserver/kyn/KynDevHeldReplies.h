#pragma once
// Replies of the long-connection server held back under a test's control: a test asks that the
// next replies to a command be held; each one, fully built, waits under an id until the test
// releases it (written to its connection then, in whatever order the test chooses) or drops it
// (the client never hears back). A held reply to an HTTP exchange keeps that exchange waiting
// (its connection's thread waits in awaitExchange) until it is released or dropped (the response
// is then dropped), for kMaxExchangeWait at most.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"

class KynDevSession;
struct KynDevRequest;

class KynDevHeldReplies {
 public:
  // Replies kept at once; one more is answered at once (and noted as refused).
  static constexpr size_t kMaxHeld = 256;
  // An HTTP exchange waits this long at most for its held reply; it is dropped after.
  static constexpr std::chrono::milliseconds kMaxExchangeWait{60000};

  struct Held {
    uint64_t id = 0;
    std::string command;
    uint32_t seqNo = 0;
    uint64_t uin = 0;
  };

  // Holds the next `count` replies to the command (every reply when count is negative, until
  // stopHolding). A command of "*" holds replies to every business command (not "kyn.*"). A uin
  // other than 0 holds only the replies to that account's requests (a hold for one account is
  // looked at before one for any).
  void hold(const std::string& command, int count = -1, uint64_t uin = 0);
  // Stops holding new replies (already held ones stay).
  void stopHolding();

  // For the server: takes the reply's frames when they are to be held; answers the held reply's
  // id (0: not held, the frames stay).
  uint64_t offer(const KynDevRequest& request, const std::shared_ptr<KynDevSession>& session,
                 std::vector<platform::Data>& frames);
  // For an HTTP exchange whose reply is held: waits until it is released (its frames) or dropped
  // (none), at most `limit`.
  std::vector<platform::Data> awaitExchange(uint64_t id, std::chrono::milliseconds limit = kMaxExchangeWait);
  // Drops every held reply and lets every waiting exchange go (the server stops).
  void finishAll();

  // Held replies, oldest first.
  std::vector<Held> held() const;
  bool waitForHeld(size_t count, std::chrono::milliseconds limit) const;
  // Changes a held reply's frames before they go out, as someone on the path would (frames put
  // before it, a head rewritten); false when the id is unknown.
  bool edit(uint64_t id, const std::function<void(std::vector<platform::Data>&)>& change);
  // Writes bytes to a held reply's connection now, ahead of the reply (a TCP reply only: an HTTP
  // exchange carries one response); false when the id is unknown, the reply is an exchange's or the
  // connection is gone.
  bool writeAhead(uint64_t id, const platform::Data& bytes);
  // Writes the reply to its connection; false when the id is unknown or the connection is gone.
  bool release(uint64_t id);
  // Forgets the reply; false when the id is unknown.
  bool drop(uint64_t id);
  // Releases (or drops) every held reply, oldest first; answers how many.
  size_t releaseAll();
  size_t dropAll();
  size_t refusedForRoom() const;

 private:
  struct Entry {
    Held info;
    std::weak_ptr<KynDevSession> session;
    std::vector<platform::Data> frames;
    bool exchange = false;  // an HTTP exchange waits for it
  };
  // An exchange's reply leaves the held list: released (with its frames) or dropped.
  void finishExchange(const std::shared_ptr<Entry>& entry, bool released);
  bool matches(const std::string& command, uint64_t uin);
  std::shared_ptr<Entry> take(uint64_t id);
  static bool write(const Entry& entry);

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<std::pair<std::string, uint64_t>, int> holding_;  // (command, uin or 0) -> count
  std::map<uint64_t, std::shared_ptr<Entry>> held_;
  // Exchanges' replies released (frames) or dropped (none), until their exchange takes them.
  std::map<uint64_t, std::vector<platform::Data>> finished_;
  uint64_t nextId_ = 1;
  size_t refused_ = 0;
};
