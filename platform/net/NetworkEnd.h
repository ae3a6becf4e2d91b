#pragma once
// The end of the network layer in a program that is leaving.

#include <chrono>

namespace platform {

// Stops the network layer's shared threads (the socket I/O thread and the HTTP load driver) and
// waits, up to `limit` each, until neither runs a handler any more: after it no connection is
// opened, no byte is sent or received and no load is finished, and nothing of theirs runs while
// the program's static objects are destroyed. Sockets and loads still open stay as they are. For
// a program's end only: the layer does not start again in this process.
void stopNetworkForExit(std::chrono::milliseconds limit = std::chrono::seconds(5));

}  // namespace platform
