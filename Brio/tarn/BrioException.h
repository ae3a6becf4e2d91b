#pragma once
// The exception tree of the template form. Every object carries only its message, which what()
// returns; the messages are printf-style texts filled in before the exception is raised.

#include <stdexcept>
#include <string>

namespace tarn {

class BrioException : public std::runtime_error {
 public:
  explicit BrioException(const std::string& message) : std::runtime_error(message) {}
};

// Input that ends inside a head or body; base of the other decode failures.
class BrioDecodeException : public BrioException {
 public:
  explicit BrioDecodeException(const std::string& message) : BrioException(message) {}
};

// A field whose type code the read does not accept.
class BrioDecodeMismatch : public BrioDecodeException {
 public:
  explicit BrioDecodeMismatch(const std::string& message) : BrioDecodeException(message) {}
};

// A required field that is absent.
class BrioDecodeRequireNotExist : public BrioDecodeException {
 public:
  explicit BrioDecodeRequireNotExist(const std::string& message) : BrioDecodeException(message) {}
};

// A negative count or length, or a string over the size limit.
class BrioDecodeInvalidValue : public BrioDecodeException {
 public:
  explicit BrioDecodeInvalidValue(const std::string& message) : BrioDecodeException(message) {}
};

// A fixed output buffer that is full.
class BrioNotEnoughBuff : public BrioException {
 public:
  explicit BrioNotEnoughBuff(const std::string& message) : BrioException(message) {}
};

// printf-style formatting of an exception text.
std::string brioFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace tarn
