/*
 * Converts JSON text to Value through nlohmann's SAX interface, and Value back to text through an
 * nlohmann json tree. Parsing feeds events into ValueBuilder, which keeps open arrays and objects
 * on its own vector and attaches each finished value to its parent, so deep nesting is bounded by
 * kMaxDepth rather than by the call stack. Writing walks the Value recursively with toJson, which
 * refuses kinds JSON has no form for, then dumps with the strict error handler so invalid UTF-8
 * fails. Library exceptions are caught, and both directions report failure only as nullopt plus an
 * error text.
 */
#include "platform/foundation/Json.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <vector>

namespace platform {

namespace {

using nlohmann::json;

// Builds the Value directly from parser events, with an explicit stack (no recursion).
class ValueBuilder : public nlohmann::json_sax<json> {
 public:
  bool null() override { return add(Value()); }
  bool boolean(bool v) override { return add(Value(v)); }
  bool number_integer(number_integer_t v) override { return add(Value(static_cast<int64_t>(v))); }
  bool number_unsigned(number_unsigned_t v) override {
    // Unsigned integers that fit int64 are stored signed, so 5 and -5 get the same kind. Only
    // values above INT64_MAX, such as 18446744073709551615, stay unsigned.
    if (v <= static_cast<uint64_t>(INT64_MAX)) return add(Value(static_cast<int64_t>(v)));
    return add(Value(static_cast<uint64_t>(v)));
  }
  bool number_float(number_float_t v, const string_t&) override {
    // Refuses a non-finite number, so no NaN or infinity ever enters a Value from JSON text.
    if (!std::isfinite(v)) return fail("number out of range");
    return add(Value(static_cast<double>(v)));
  }
  bool string(string_t& v) override { return add(Value(std::move(v))); }
  // Binary events come only from nlohmann's binary formats, never from JSON text, so they are
  // refused.
  bool binary(binary_t&) override { return fail("binary values are not JSON"); }
  bool start_object(std::size_t) override { return open(Value::emptyDictionary()); }
  // The key waits in the innermost level until the next add consumes it as that member's name.
  bool key(string_t& k) override {
    stack_.back().key = std::move(k);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Value::emptyArray()); }
  bool end_array() override { return close(); }
  // Returning false stops the parse. The byte offset is kept so the caller's error reads "at byte
  // N: ...".
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
    error_ = "at byte " + std::to_string(position) + ": " + ex.what();
    return false;
  }

  Value& result() { return root_; }
  const std::string& error() const { return error_; }

 private:
  struct Level {
    Value container;
    std::string key;
  };

  // Only the first message is kept, so the failure that stopped the parse is the one reported.
  bool fail(const char* message) {
    if (error_.empty()) error_ = message;
    return false;
  }
  // With no open container the value becomes the root. Otherwise it is appended to an array, or
  // set under the pending key. The key is then cleared, because a moved-from string has an
  // unspecified content.
  bool add(Value v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return true;
    }
    Level& top = stack_.back();
    if (top.container.isArray()) {
      top.container.push(std::move(v));
    } else {
      top.container.set(Value(std::move(top.key)), std::move(v));
      top.key.clear();
    }
    return true;
  }
  bool open(Value container) {
    // The stack size is the number of open containers. With kMaxDepth 512, the 513th nested '[' or
    // '{' fails before anything is pushed.
    if (static_cast<int>(stack_.size()) >= Json::kMaxDepth) return fail("arrays and objects nest too deeply");
    stack_.push_back({std::move(container), {}});
    return true;
  }
  // A closed container is popped and handed to add, so it joins its parent or becomes the root.
  bool close() {
    Value done = std::move(stack_.back().container);
    stack_.pop_back();
    return add(std::move(done));
  }

  std::vector<Level> stack_;
  Value root_;
  std::string error_;
};

// depth is 0 at the root and grows by one per container level, so the recursion stops after
// kMaxDepth levels.
bool toJson(const Value& v, json& out, int depth, std::string& error) {
  if (depth > Json::kMaxDepth) {
    error = "arrays and objects nest too deeply";
    return false;
  }
  switch (v.type()) {
    case Value::Type::Null:
      out = nullptr;
      return true;
    case Value::Type::Bool:
      out = v.boolValue();
      return true;
    case Value::Type::Number: {
      switch (v.numberKind()) {
        case Value::NumberKind::UInt8:
        case Value::NumberKind::UInt16:
        case Value::NumberKind::UInt32:
        case Value::NumberKind::UInt64:
          out = v.uint64Value();
          return true;
        case Value::NumberKind::Float:
        case Value::NumberKind::Double: {
          double d = v.doubleValue();
          if (!std::isfinite(d)) {
            error = "NaN and infinite numbers are not JSON";
            return false;
          }
          // to_chars writes the shortest decimal that reads back as the same float, and strtod
          // parses it as a double. 0.1f, which as a double is about 0.100000001490116, is written
          // as 0.1.
          if (v.numberKind() == Value::NumberKind::Float) {
            // The shortest text of the float, so 0.1f is written as 0.1.
            char buf[32];
            auto r = std::to_chars(buf, buf + sizeof buf, static_cast<float>(d));
            *r.ptr = '\0';
            d = std::strtod(buf, nullptr);
          }
          out = d;
          return true;
        }
        // The remaining kinds are the signed integer widths, all written as int64.
        default:
          out = v.int64Value();
          return true;
      }
    }
    case Value::Type::String:
      out = v.string();
      return true;
    case Value::Type::Array: {
      out = json::array();
      for (const Value& e : v.array()) {
        json j;
        if (!toJson(e, j, depth + 1, error)) return false;
        out.push_back(std::move(j));
      }
      return true;
    }
    case Value::Type::Dictionary: {
      out = json::object();
      for (const auto& [k, e] : v.dictionary()) {
        // JSON object names are text, so a dictionary with a number or other non-text key cannot
        // be written.
        if (!k.isString()) {
          error = "dictionary keys must be texts";
          return false;
        }
        json j;
        if (!toJson(e, j, depth + 1, error)) return false;
        out[k.string()] = std::move(j);
      }
      return true;
    }
    case Value::Type::Data:
      error = "data is not JSON";
      return false;
    case Value::Type::Date:
      error = "dates are not JSON";
      return false;
    case Value::Type::Object:
      error = "objects are not JSON";
      return false;
  }
  return false;
}

}  // namespace

std::optional<Value> Json::parse(std::string_view text, std::string* error) {
  ValueBuilder builder;
  bool ok = false;
  try {
    // sax_parse uses strict mode by default, so content after the first value is rejected.
    ok = json::sax_parse(text.begin(), text.end(), &builder);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return std::nullopt;
  }
  if (!ok) {
    // A generic message stands in when no handler recorded one.
    if (error) *error = builder.error().empty() ? "not JSON" : builder.error();
    return std::nullopt;
  }
  return std::move(builder.result());
}

std::optional<Value> Json::parse(ByteView data, std::string* error) {
  // The bytes are viewed as characters without copying and parsed as text.
  return parse(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), error);
}

std::optional<std::string> Json::write(const Value& value, bool pretty, std::string* error) {
  json j;
  std::string message;
  if (!toJson(value, j, 0, message)) {
    if (error) *error = message;
    return std::nullopt;
  }
  try {
    // Indent 2 when pretty, compact (-1) otherwise. ensure_ascii false keeps non-ASCII UTF-8 as it
    // is. The strict handler throws on invalid UTF-8, and that exception becomes the error below.
    return j.dump(pretty ? 2 : -1, ' ', false, json::error_handler_t::strict);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return std::nullopt;
  }
}

}  // namespace platform
