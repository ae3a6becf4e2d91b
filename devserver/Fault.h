#pragma once
// A failure a devserver plays on a connection, for tests of the client's error paths.

#include <chrono>
#include <cstddef>

struct Fault {
  enum class Kind {
    None,
    Drop,     // accept, swallow everything, never answer
    Delay,    // wait before the server's first write
    Reset,    // close with RST once afterBytes have been written (0: right after accepting)
    Fin,      // close with FIN once afterBytes have been written (0: right after accepting)
    Corrupt,  // flip `length` bytes of the output starting at offset `afterBytes`
  };

  Kind kind = Kind::None;
  std::chrono::milliseconds delay{0};
  size_t afterBytes = 0;
  size_t length = 1;

  static Fault drop() { return {Kind::Drop, {}, 0, 1}; }
  static Fault delayBy(std::chrono::milliseconds d) { return {Kind::Delay, d, 0, 1}; }
  static Fault reset(size_t afterBytes = 0) { return {Kind::Reset, {}, afterBytes, 1}; }
  static Fault fin(size_t afterBytes = 0) { return {Kind::Fin, {}, afterBytes, 1}; }
  static Fault corrupt(size_t offset = 0, size_t length = 1) { return {Kind::Corrupt, {}, offset, length}; }
};
