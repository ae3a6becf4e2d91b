#pragma once
// PeerAction: one thing a scripted peer of the network service's connections does on its
// connection: write bytes (at once or in pieces with pauses), pause, or close with FIN or RST.

#include <chrono>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"

class DevConnection;

struct PeerAction {
  enum class Kind { Send, Pause, CloseFin, CloseReset };

  Kind kind = Kind::Send;
  platform::Data bytes;
  size_t pieceSize = 0;  // Send: write in pieces of this size (0: at once)
  std::chrono::milliseconds pause{0};

  static PeerAction send(platform::Data bytes) { return {Kind::Send, std::move(bytes), 0, {}}; }
  static PeerAction send(const std::string& text) { return send(platform::dataFromString(text)); }
  // Writes the bytes in pieces, pausing between them, so the client reads them in several events.
  static PeerAction sendInPieces(platform::Data bytes, size_t pieceSize, std::chrono::milliseconds pause) {
    return {Kind::Send, std::move(bytes), pieceSize, pause};
  }
  static PeerAction pauseFor(std::chrono::milliseconds d) { return {Kind::Pause, {}, 0, d}; }
  static PeerAction closeFin() { return {Kind::CloseFin, {}, 0, {}}; }
  static PeerAction closeReset() { return {Kind::CloseReset, {}, 0, {}}; }

  // Plays the actions; false once the connection has ended (closed here, broken, or the server
  // stopping).
  static bool perform(DevConnection& connection, const std::vector<PeerAction>& actions);
};
