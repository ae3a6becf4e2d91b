#pragma once
// The host's commands for long and broken sessions: many chat messages sent in one command
// through the open chat's input controller (texts typed and sent, voice recorded with the record
// button held, pictures as the edit flow hands them over, pokes from the poke screen), the chat
// store read back in order, the process's resident size, and (test commands only) a kill of the
// process right before its next store commit.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

class HostApp;

namespace host_chat_rounds {

// The messages one chat_send may send, and the most chat_store answers at once.
constexpr int64_t kMaxSend = 1000;
constexpr int64_t kMaxStoreRows = 20000;
// Seconds on the host's clock the record button is held for a voice message, and the most the
// clock moves while one message waits for its answer.
constexpr double kVoiceSeconds = 1.5;
constexpr double kSendWaitSeconds = 30;

// Sends `count` messages from the open chat, kinds taken in turn from the comma-separated list
// (text, voice, picture, poke); each is sent once the one before has its answer (wait=false: the
// command ends once the last is handed to the send service). The answer: the client ids sent, in
// order, and how many of them failed. A text reads "<prefix><n>" (n from
// `first`). Nothing with the reason in *why when no chat is open or a kind is unknown.
std::optional<platform::Value> sendMessages(HostApp& host, const platform::Value& command, std::string* why);
// The chat store from `from` on (oldest first): the total and, for at most `count` messages, each
// one's server id, client id, state, type, attachment and content.
std::optional<platform::Value> storeRows(const platform::Value& command, std::string* why);
// This process's resident set in bytes (from /proc/self/statm); 0 when it cannot be read.
int64_t residentBytes();
// From now on, the `after`+1-th store commit of this process kills it (SIGKILL) right before the
// commit: the transaction's rows are written but never committed.
void killAtStoreCommit(int64_t after);

}  // namespace host_chat_rounds
