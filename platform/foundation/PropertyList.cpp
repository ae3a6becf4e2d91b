/*
 * Converts between Value trees and property list bytes, binary or XML, through libplist. Reading
 * caps the size, tells the formats apart by the "bplist00" header, and checks the bytes (the
 * binary object graph, or XML nesting and NUL bytes) before the parser sees them. The parsed node
 * tree is then turned into a Value depth-first, with the same depth limit. Writing builds a node
 * tree from the Value, refusing what a property list cannot hold, then serialises it. The file
 * variants only add FileManager reads and writes.
 */
#include "platform/foundation/PropertyList.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/foundation/FileManager.h"

namespace platform {

namespace {

// Lets PlistPtr free a node tree on every early return; release() hands it on.
struct PlistFree {
  void operator()(plist_t p) const { plist_free(p); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// Always returns false so callers can write `return fail(...)`; a null error pointer just drops
// the message.
bool fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

// Checks the object graph of a binary property list before the parser sees it: the parser
// recurses without limit and copies an object once for every reference to it, so deep nesting or
// shared containers would exhaust the stack or memory. Walks without recursion and without
// trusting any offset or count; refuses cycles, nesting beyond kMaxDepth, and graphs whose tree
// form is much larger than the file (a file whose containers are not shared is never refused).
bool checkBinaryStructure(ByteView d, std::string* error) {
  // The trailer is the last 32 bytes: offset width at byte 6, reference width at byte 7, then
  // big-endian object count, top object index and offset table position, 8 bytes each.
  constexpr size_t kTrailer = 32;
  // At least the 8-byte header plus the trailer: 40 bytes.
  if (d.size() < 8 + kTrailer) return fail(error, "binary property list too short");
  const uint8_t* t = d.data() + d.size() - kTrailer;
  auto be = [](const uint8_t* p, size_t n) {
    uint64_t v = 0;
    for (size_t k = 0; k < n; ++k) v = v << 8 | p[k];
    return v;
  };
  const size_t offsetSize = t[6], refSize = t[7];
  const uint64_t count = be(t + 8, 8), top = be(t + 16, 8), tableOffset = be(t + 24, 8);
  const size_t end = d.size() - kTrailer;
  auto damaged = [&] { return fail(error, "damaged binary property list"); };
  if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8) return damaged();
  // The table must hold count entries of offsetSize bytes between tableOffset and the trailer;
  // dividing avoids overflow. With 20 bytes of room and offsetSize 2, at most 10 objects pass.
  if (count == 0 || top >= count || tableOffset < 8 || tableOffset > end || count > (end - tableOffset) / offsetSize) {
    return damaged();
  }
  // Legitimate files reference each object's bytes once, so these bounds only stop hostile ones.
  const uint64_t workLimit = 4 * static_cast<uint64_t>(d.size()) + 1024;
  uint64_t work = 0;

  struct Span {
    uint64_t pos = 0;   // first reference
    uint64_t refs = 0;  // number of references (keys and values for a dictionary)
  };
  // The references of an object (none for scalars); false on a fault.
  auto span = [&](uint64_t i, Span& out) -> bool {
    out = {};
    uint64_t off = be(d.data() + tableOffset + i * offsetSize, offsetSize);
    if (off < 8 || off >= tableOffset) return false;
    uint8_t marker = d[off];
    uint8_t type = marker >> 4;
    if (type != 0xA && type != 0xC && type != 0xD && type != 0x5 && type != 0x6) return true;
    uint64_t n = marker & 0x0F;
    uint64_t pos = off + 1;
    // A low nibble of 0xF means the count follows as an integer object: high nibble 1, low nibble
    // k giving 2^k bytes, so k up to 3 means 1 to 8 bytes. Marker 0x11 gives a 2-byte count.
    if (n == 0x0F) {
      if (pos >= tableOffset) return false;
      uint8_t intMarker = d[pos];
      if ((intMarker >> 4) != 0x1 || (intMarker & 0x0F) > 3) return false;
      size_t len = size_t(1) << (intMarker & 0x0F);
      if (pos + 1 + len > tableOffset) return false;
      n = be(d.data() + pos + 1, len);
      pos += 1 + len;
    }
    if (type == 0x5 || type == 0x6) {
      // Texts: the parser cannot hold a NUL inside one (it asserts), so refuse those here.
      uint64_t unit = type == 0x5 ? 1 : 2;
      // Dividing keeps n times unit from overflowing; type 0x5 is checked in 1-byte units, 0x6 in
      // 2-byte units.
      if (n > (tableOffset - pos) / unit) return false;
      for (uint64_t k = 0; k < n; ++k) {
        // A 2-byte unit counts as NUL only when both of its bytes are zero.
        if (d[pos + k * unit] == 0 && (unit == 1 || d[pos + k * unit + 1] == 0)) return false;
      }
      return true;
    }
    uint64_t room = (tableOffset - pos) / refSize;
    // Type 0xD holds n keys plus n values, so it needs room for 2n references.
    if (n > room || (type == 0xD && 2 * n > room)) return false;
    out.pos = pos;
    out.refs = type == 0xD ? 2 * n : n;
    return true;
  };

  // Depth-first walk with an explicit stack. state: 0 new, 1 on the current path, 2 done.
  std::vector<uint8_t> state(static_cast<size_t>(count), 0);
  // Holds the finished subtree sizes, so an object referenced again is never walked twice.
  std::vector<uint64_t> treeSize(static_cast<size_t>(count), 0);  // nodes of the tree form, capped
  const uint64_t sizeLimit = workLimit;
  struct Frame {
    uint64_t node;
    Span span;
    uint64_t next = 0;
    uint64_t size = 1;
  };
  std::vector<Frame> stack;
  Frame first{top, {}, 0, 1};
  // The top object starts on the path at depth 1.
  if (!span(top, first.span)) return damaged();
  stack.push_back(first);
  state[top] = 1;
  while (!stack.empty()) {
    Frame& f = stack.back();
    // All references seen: the subtree's size is recorded and added to the parent's.
    if (f.next == f.span.refs) {
      treeSize[f.node] = f.size;
      state[f.node] = 2;
      uint64_t size = f.size;
      stack.pop_back();
      if (!stack.empty()) {
        stack.back().size += size;
        if (stack.back().size > sizeLimit) return fail(error, "binary property list shares containers too often");
      }
      continue;
    }
    // Each reference read counts, which bounds the whole walk by workLimit.
    if (++work > workLimit) return fail(error, "binary property list shares containers too often");
    uint64_t kid = be(d.data() + f.span.pos + f.next * refSize, refSize);
    ++f.next;
    if (kid >= count) return damaged();
    // A reference to an object still on the current path closes a cycle.
    if (state[kid] == 1) return fail(error, "binary property list refers to itself");
    if (state[kid] == 2) {
      // An object already checked adds its recorded size without a new walk. An array referring
      // three times to one 100-node dictionary grows by 300, which matches what the parser would
      // copy.
      f.size += treeSize[kid];
      if (f.size > sizeLimit) return fail(error, "binary property list shares containers too often");
      continue;
    }
    // The stack size is the depth the new child would be at.
    if (static_cast<int>(stack.size()) >= PropertyList::kMaxDepth) return fail(error, "property list nests too deeply");
    Frame next{kid, {}, 0, 1};
    if (!span(kid, next.span)) return damaged();
    state[kid] = 1;
    stack.push_back(next);
  }
  return true;
}

// Checks an XML property list before the parser sees it: no NUL bytes, and a nesting depth
// (counted over its container tags, comments and CDATA skipped) within kMaxDepth, since the
// parser underneath would recurse without limit.
bool checkXmlDepth(std::string_view x, std::string* error) {
  // XML has no NUL character, and the parser cannot hold one inside a text (it asserts).
  if (x.find('\0') != std::string_view::npos) return fail(error, "not an XML property list (NUL byte)");
  int depth = 0;
  size_t i = 0;
  auto startsWith = [&](size_t at, std::string_view s) { return x.compare(at, s.size(), s) == 0; };
  while ((i = x.find('<', i)) != std::string_view::npos) {
    if (startsWith(i, "<!--")) {
      size_t e = x.find("-->", i + 4);
      // An unterminated comment or CDATA section stops the scan; whatever follows is left to the
      // parser.
      if (e == std::string_view::npos) break;
      i = e + 3;
      continue;
    }
    if (startsWith(i, "<![CDATA[")) {
      size_t e = x.find("]]>", i + 9);
      if (e == std::string_view::npos) break;
      i = e + 3;
      continue;
    }
    size_t close = x.find('>', i);
    if (close == std::string_view::npos) break;
    std::string_view tag = x.substr(i + 1, close - i - 1);
    i = close + 1;
    bool closing = !tag.empty() && tag.front() == '/';
    if (closing) tag.remove_prefix(1);
    // A self-closing container such as "<array/>" opens no level.
    bool selfClosing = !tag.empty() && tag.back() == '/';
    size_t nameEnd = tag.find_first_of(" \t\r\n/");
    std::string_view name = tag.substr(0, nameEnd);
    // Only array and dict tags count: "<dict><key>a</key><array>" reaches depth 2.
    if (name != "array" && name != "dict") continue;
    if (closing) {
      // A stray closing tag never takes the depth below zero.
      if (depth > 0) --depth;
    } else if (!selfClosing && ++depth > PropertyList::kMaxDepth) {
      return fail(error, "property list nests too deeply");
    }
  }
  return true;
}

// Serialises a copy of the node to XML and looks for a minus sign after the integer tag.
bool isNegativeInteger(plist_t node) {
  // The library keeps whether a large integer was negative only in its text form.
  char* xml = nullptr;
  uint32_t length = 0;
  plist_t copy = plist_copy(node);
  plist_to_xml(copy, &xml, &length);
  plist_free(copy);
  bool negative = xml && std::string_view(xml, length).find("<integer>-") != std::string_view::npos;
  if (xml) plist_to_xml_free(xml);
  return negative;
}

bool fromPlist(plist_t node, Value& out, int depth, std::string* error) {
  if (depth > PropertyList::kMaxDepth) return fail(error, "property list nests too deeply");
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t b = 0;
      plist_get_bool_val(node, &b);
      out = Value(b != 0);
      return true;
    }
    case PLIST_UINT: {
      uint64_t v = 0;
      plist_get_uint_val(node, &v);
      // Values up to INT64_MAX are signed. Larger ones are signed only when their text is
      // negative: a node written as -1 gives int64 -1, while 18446744073709551615 stays uint64.
      if (v <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) || isNegativeInteger(node)) {
        out = Value(static_cast<int64_t>(v));
      } else {
        out = Value(v);
      }
      return true;
    }
    case PLIST_UID: {
      uint64_t v = 0;
      plist_get_uid_val(node, &v);
      out = Value(v);
      return true;
    }
    case PLIST_REAL: {
      double d = 0;
      plist_get_real_val(node, &d);
      out = Value(d);
      return true;
    }
    case PLIST_STRING: {
      char* s = nullptr;
      plist_get_string_val(node, &s);
      // A null string pointer gives an empty text; the library's buffer is freed with free.
      out = Value(std::string(s ? s : ""));
      std::free(s);
      return true;
    }
    case PLIST_DATA: {
      char* bytes = nullptr;
      uint64_t length = 0;
      plist_get_data_val(node, &bytes, &length);
      const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes);
      // A null buffer gives empty data, whatever length was reported.
      out = Value(Data(p, p + (bytes ? length : 0)));
      std::free(bytes);
      return true;
    }
    case PLIST_DATE: {
      int32_t sec = 0, usec = 0;
      plist_get_date_val(node, &sec, &usec);
      // Seconds and microseconds join into one interval: sec 10 and usec 500000 give 10.5.
      out = Value(Date::fromTimeIntervalSinceReferenceDate(static_cast<double>(sec) + usec / 1e6));
      return true;
    }
    case PLIST_ARRAY: {
      Value::Array array;
      uint32_t n = plist_array_get_size(node);
      array.reserve(n);
      for (uint32_t k = 0; k < n; ++k) {
        Value e;
        // Each level adds one to depth; the first failing child aborts with its message already
        // set.
        if (!fromPlist(plist_array_get_item(node, k), e, depth + 1, error)) return false;
        array.push_back(std::move(e));
      }
      out = Value(std::move(array));
      return true;
    }
    case PLIST_DICT: {
      Value::Dictionary dict;
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(node, &it);
      for (;;) {
        char* key = nullptr;
        plist_t item = nullptr;
        // A null item ends the iteration; the key is freed on that path too.
        plist_dict_next_item(node, it, &key, &item);
        if (!item) {
          std::free(key);
          break;
        }
        Value e;
        bool ok = fromPlist(item, e, depth + 1, error);
        // A null key becomes the empty text key.
        if (ok) dict[Value(std::string(key ? key : ""))] = std::move(e);
        std::free(key);
        if (!ok) {
          // The iterator is freed on failure as on success.
          std::free(it);
          return false;
        }
      }
      std::free(it);
      out = Value(std::move(dict));
      return true;
    }
    default:
      return fail(error, "unexpected property list node");
  }
}

plist_t bigUnsigned(uint64_t v) {
  // Integers above the signed range are only written unsigned when parsed from text.
  std::string xml = "<plist version=\"1.0\"><integer>" + std::to_string(v) + "</integer></plist>";
  plist_t node = nullptr;
  plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &node);
  return node;
}

plist_t toPlist(const Value& v, int depth, std::string* error) {
  // The same depth limit as reading, checked before any node is built.
  if (depth > PropertyList::kMaxDepth) {
    fail(error, "property list nests too deeply");
    return nullptr;
  }
  switch (v.type()) {
    case Value::Type::Null:
      fail(error, "null cannot be written to a property list");
      return nullptr;
    case Value::Type::Object:
      fail(error, "objects cannot be written to a property list");
      return nullptr;
    case Value::Type::Bool:
      return plist_new_bool(v.boolValue() ? 1 : 0);
    case Value::Type::Number:
      if (v.isFloating()) return plist_new_real(v.doubleValue());
      switch (v.numberKind()) {
        case Value::NumberKind::UInt8:
        case Value::NumberKind::UInt16:
        case Value::NumberKind::UInt32:
        case Value::NumberKind::UInt64:
          // Only values above INT64_MAX go through the XML route.
          if (v.uint64Value() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
            return bigUnsigned(v.uint64Value());
          }
          return plist_new_uint(v.uint64Value());
        default:
          // Signed values are passed as their wrapped unsigned bit pattern: -1 becomes
          // 18446744073709551615.
          return plist_new_uint(static_cast<uint64_t>(v.int64Value()));
      }
    case Value::Type::String:
      // c_str() would cut the text at the first NUL, so such texts are refused.
      if (v.string().find('\0') != std::string::npos) {
        fail(error, "texts holding a NUL cannot be written to a property list");
        return nullptr;
      }
      return plist_new_string(v.string().c_str());
    case Value::Type::Data:
      return plist_new_data(reinterpret_cast<const char*>(v.data().data()), v.data().size());
    case Value::Type::Date: {
      double t = v.date().timeIntervalSinceReferenceDate();
      // Whole seconds must fit in int32.
      if (!std::isfinite(t) || t < std::numeric_limits<int32_t>::min() || t >= std::numeric_limits<int32_t>::max()) {
        fail(error, "date out of the property list's range");
        return nullptr;
      }
      // floor keeps the microseconds non-negative: t = -1.25 gives sec -2 and usec 750000.
      // Rounding can reach a full second: t = 3.9999999 gives usec 1000000, which carries to sec 4
      // and usec 0.
      double sec = std::floor(t);
      int32_t usec = static_cast<int32_t>(std::lround((t - sec) * 1e6));
      if (usec >= 1000000) {
        sec += 1;
        usec -= 1000000;
      }
      return plist_new_date(static_cast<int32_t>(sec), usec);
    }
    case Value::Type::Array: {
      // If a child fails, PlistPtr frees the partly built array together with the items already
      // appended to it.
      PlistPtr array(plist_new_array());
      for (const Value& e : v.array()) {
        plist_t item = toPlist(e, depth + 1, error);
        if (!item) return nullptr;
        plist_array_append_item(array.get(), item);
      }
      return array.release();
    }
    case Value::Type::Dictionary: {
      PlistPtr dict(plist_new_dict());
      for (const auto& [k, e] : v.dictionary()) {
        // Keys must be texts without NUL, for the same c_str() reason as text values.
        if (!k.isString() || k.string().find('\0') != std::string::npos) {
          fail(error, "property list dictionary keys must be texts");
          return nullptr;
        }
        plist_t item = toPlist(e, depth + 1, error);
        if (!item) return nullptr;
        plist_dict_set_item(dict.get(), k.string().c_str(), item);
      }
      return dict.release();
    }
  }
  return nullptr;
}

}  // namespace

std::optional<Value> PropertyList::read(ByteView data, std::string* error, Format* format) {
  // The size cap is checked before the header or either pre-check.
  if (data.size() > kMaxSize) {
    fail(error, "property list too large");
    return std::nullopt;
  }
  const char* bytes = reinterpret_cast<const char*>(data.data());
  // Only the "bplist00" header selects binary; any other bytes are treated as XML.
  bool binary = data.size() >= 8 && std::memcmp(bytes, "bplist00", 8) == 0;
  plist_t root = nullptr;
  if (binary) {
    if (!checkBinaryStructure(data, error)) return std::nullopt;
    plist_from_bin(bytes, static_cast<uint32_t>(data.size()), &root);
  } else {
    if (!checkXmlDepth(std::string_view(bytes, data.size()), error)) return std::nullopt;
    plist_from_xml(bytes, static_cast<uint32_t>(data.size()), &root);
  }
  // A null root means the parser refused the bytes.
  if (!root) {
    fail(error, binary ? "not a binary property list" : "not an XML property list");
    return std::nullopt;
  }
  // Frees the parsed tree on every return, including a failed conversion.
  PlistPtr owner(root);
  Value out;
  if (!fromPlist(root, out, 0, error)) return std::nullopt;
  // The format is reported only on success.
  if (format) *format = binary ? Format::Binary : Format::XML;
  return out;
}

std::optional<Data> PropertyList::write(const Value& value, Format format, std::string* error) {
  PlistPtr root(toPlist(value, 0, error));
  if (!root) return std::nullopt;
  char* out = nullptr;
  uint32_t length = 0;
  if (format == Format::Binary) {
    plist_to_bin(root.get(), &out, &length);
  } else {
    plist_to_xml(root.get(), &out, &length);
  }
  if (!out) {
    fail(error, "property list could not be written");
    return std::nullopt;
  }
  // The bytes are copied into Data before the buffer is freed with the free function matching the
  // writer that made it.
  Data result(reinterpret_cast<uint8_t*>(out), reinterpret_cast<uint8_t*>(out) + length);
  if (format == Format::Binary) {
    plist_to_bin_free(out);
  } else {
    plist_to_xml_free(out);
  }
  return result;
}

std::optional<Value> PropertyList::readFromFile(const std::string& path, std::string* error) {
  auto data = FileManager::contentsAtPath(path, error);
  if (!data) return std::nullopt;
  // The format that was detected is not passed back to the caller.
  return read(*data, error);
}

bool PropertyList::writeToFile(const Value& value, const std::string& path, Format format, bool atomically,
                               std::string* error) {
  auto data = write(value, format, error);
  if (!data) return false;
  return atomically ? FileManager::writeAtomically(path, *data, error) : FileManager::writeInPlace(path, *data, error);
}

}  // namespace platform
