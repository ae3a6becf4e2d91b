/*
 * Plays the actions in order on one connection and stops at the first one that fails or closes. It
 * returns true only when every action ran and the connection is still open.
 */
#include "devserver/kynconn/PeerAction.h"

#include <algorithm>

#include "devserver/DevConnection.h"

bool PeerAction::perform(DevConnection& connection, const std::vector<PeerAction>& actions) {
  for (const auto& action : actions) {
    switch (action.kind) {
      case Kind::Send:
        if (action.pieceSize == 0) {
          if (!connection.write(platform::ByteView(action.bytes))) return false;
          break;
        }
        // For example, 10 bytes in pieces of 4 go out as 4, 4 and 2, with a pause before the
        // second and third.
        for (size_t offset = 0; offset < action.bytes.size(); offset += action.pieceSize) {
          if (offset > 0 && !connection.sleepFor(action.pause)) return false;
          size_t n = std::min(action.pieceSize, action.bytes.size() - offset);
          if (!connection.write(platform::ByteView(action.bytes.data() + offset, n))) return false;
        }
        break;
      case Kind::Pause:
        if (!connection.sleepFor(action.pause)) return false;
        break;
      // Both kinds of close return false at once, so no later action runs and the caller stops
      // using the connection.
      case Kind::CloseFin:
        connection.closeGracefully();
        return false;
      case Kind::CloseReset:
        connection.closeWithReset();
        return false;
    }
  }
  return true;
}
