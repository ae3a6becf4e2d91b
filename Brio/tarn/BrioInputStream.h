#pragma once
// tarn::BrioInputStream<Reader>: typed reads of Brio fields over a reader (tarn::BufferReader).
// Fields are found by a forward search on their tag; fields with lower tags are stepped over.
// Failures raise the tarn::BrioException tree with the encoding's texts.
//
// Reading is bounded by the input: a count or length is never trusted for more storage than the
// bytes that remain can fill, every skip moves forward within the input, and containers and
// records nest at most kBrioMaxNestingDepth deep.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "Brio/BrioType.h"
#include "Brio/tarn/BrioException.h"
#include "Brio/tarn/BrioStructBase.h"
#include "Brio/tarn/ByteOrder.h"

// Forces the small hot paths of the streams inline.
#ifndef BRIO_INLINE
#if defined(__OPTIMIZE__)
#define BRIO_INLINE [[gnu::always_inline]] inline
#else
// Unoptimised builds gain nothing from forcing it and compile markedly slower.
#define BRIO_INLINE inline
#endif
#endif

namespace tarn {

template <typename Reader>
class BrioInputStream : public Reader {
 public:
  struct HeadData {
    uint8_t type = 0;
    uint8_t tag = 0;
  };

  BrioInputStream() = default;
  BrioInputStream(const char* buffer, uint32_t length) { this->setBuffer(buffer, length); }

  // Decodes the head at the cursor without moving the cursor; returns its length (1 or 2).
  uint32_t readHead(HeadData& head) const {
    uint8_t byte;
    this->peekBuf(&byte, 1, 0);
    head.type = byte & 0x0F;
    head.tag = byte >> 4;
    if (head.tag == 15) {
      this->peekBuf(&head.tag, 1, 1);
      return 2;
    }
    return 1;
  }

  // Positions the cursor on the head of the field with this tag. Searches forward only: a field
  // with a lower tag is stepped over; a greater tag or the end of the enclosing record stops the
  // search with the field absent and the cursor on that head. A decode failure met while
  // searching makes the field absent.
  bool skipToTag(uint8_t tag) {
    try {
      while (this->cursor() < this->length()) {
        HeadData head;
        uint32_t n = readHead(head);
        if (head.tag >= tag || head.type == BRIO_TYPE_STRUCT_E) {
          return head.tag == tag && head.type != BRIO_TYPE_STRUCT_E;
        }
        this->skipBytes(n);
        skipField(head.type);
      }
    } catch (const BrioDecodeException&) {
    }
    return false;
  }

  // Steps over the body of a field whose head has been consumed.
  void skipField(uint8_t type) {
    switch (type) {
      case BRIO_TYPE_INT1:
        this->skipBytes(1);
        break;
      case BRIO_TYPE_INT2:
        this->skipBytes(2);
        break;
      case BRIO_TYPE_INT4:
      case BRIO_TYPE_FLOAT:
        this->skipBytes(4);
        break;
      case BRIO_TYPE_INT8:
      case BRIO_TYPE_DOUBLE:
        this->skipBytes(8);
        break;
      case BRIO_TYPE_STRING1: {
        uint8_t n;
        this->peekBuf(&n, 1);
        this->skipBytes(1u + n);
        break;
      }
      case BRIO_TYPE_STRING4: {
        char raw[4];
        this->peekBuf(raw, 4);
        this->skipBytes(4ull + loadBigEndian<uint32_t>(raw));
        break;
      }
      case BRIO_TYPE_MAP:
      case BRIO_TYPE_LIST: {
        DepthGuard guard(*this);
        int32_t count = 0;
        read(count, 0, true);
        uint64_t fields = count <= 0 ? 0 : static_cast<uint64_t>(count) * (type == BRIO_TYPE_MAP ? 2 : 1);
        for (uint64_t i = 0; i < fields; ++i) {
          HeadData head;
          this->skipBytes(readHead(head));
          skipField(head.type);
        }
        break;
      }
      case BRIO_TYPE_STRUCT_S: {
        DepthGuard guard(*this);
        skipToStructEnd();
        break;
      }
      case BRIO_TYPE_STRUCT_E:
      case BRIO_TYPE_ZERO_TAG:
        break;
      case BRIO_TYPE_SIMPLE_LIST: {
        HeadData head;
        this->skipBytes(readHead(head));
        if (head.type != BRIO_TYPE_INT1) {
          throw BrioDecodeMismatch(brioFormat("skipField with invalid type, type value: %d, %d.", type, head.type));
        }
        int32_t length = 0;
        read(length, 0, true);
        if (length < 0) {
          throw BrioDecodeInvalidValue(
              brioFormat("skipField with invalid size, type value: %d, size: %d.", type, length));
        }
        this->skipBytes(static_cast<uint32_t>(length));
        break;
      }
      default:
        throw BrioDecodeMismatch(brioFormat("skipField with invalid type, type value:%d.", type));
    }
  }

  // Consumes fields up to and including the struct-end head of the current record.
  void skipToStructEnd() {
    HeadData head;
    do {
      this->skipBytes(readHead(head));
      skipField(head.type);
    } while (head.type != BRIO_TYPE_STRUCT_E);
  }

  // ---- integers ----

  BRIO_INLINE void read(bool& value, uint8_t tag, bool isRequire = true) {
    char c = value ? 1 : 0;
    read(c, tag, isRequire);
    value = c != 0;
  }

  BRIO_INLINE void read(char& value, uint8_t tag, bool isRequire = true) {
    if (!find(tag, isRequire, "require field not exist, tag: %d.")) return;
    HeadData head = takeHead();
    switch (head.type) {
      case BRIO_TYPE_ZERO_TAG:
        value = 0;
        break;
      case BRIO_TYPE_INT1:
        value = static_cast<char>(take<int8_t>());
        break;
      default:
        throwMismatch("Char", tag, head.type);
    }
  }
  BRIO_INLINE void read(signed char& value, uint8_t tag, bool isRequire = true) {
    char c = static_cast<char>(value);
    read(c, tag, isRequire);
    value = static_cast<signed char>(c);
  }

  BRIO_INLINE void read(short& value, uint8_t tag, bool isRequire = true) {
    if (!find(tag, isRequire, kMissing)) return;
    HeadData head = takeHead();
    switch (head.type) {
      case BRIO_TYPE_ZERO_TAG:
        value = 0;
        break;
      case BRIO_TYPE_INT1:
        value = take<int8_t>();
        break;
      case BRIO_TYPE_INT2:
        value = take<int16_t>();
        break;
      default:
        throwMismatch("Short", tag, head.type);
    }
  }

  BRIO_INLINE void read(int& value, uint8_t tag, bool isRequire = true) {
    if (!find(tag, isRequire, kMissing)) return;
    HeadData head = takeHead();
    switch (head.type) {
      case BRIO_TYPE_ZERO_TAG:
        value = 0;
        break;
      case BRIO_TYPE_INT1:
        value = take<int8_t>();
        break;
      case BRIO_TYPE_INT2:
        value = take<int16_t>();
        break;
      case BRIO_TYPE_INT4:
        value = take<int32_t>();
        break;
      default:
        throwMismatch("Int32", tag, head.type);
    }
  }

  BRIO_INLINE void read(long long& value, uint8_t tag, bool isRequire = true) {
    if (!find(tag, isRequire, kMissing)) return;
    HeadData head = takeHead();
    switch (head.type) {
      case BRIO_TYPE_ZERO_TAG:
        value = 0;
        break;
      case BRIO_TYPE_INT1:
        value = take<int8_t>();
        break;
      case BRIO_TYPE_INT2:
        value = take<int16_t>();
        break;
      case BRIO_TYPE_INT4:
        value = take<int32_t>();
        break;
      case BRIO_TYPE_INT8:
        value = take<int64_t>();
        break;
      default:
        throwMismatch("Int64", tag, head.type);
    }
  }
  BRIO_INLINE void read(long& value, uint8_t tag, bool isRequire = true) {
    long long v = value;
    read(v, tag, isRequire);
    value = static_cast<long>(v);
  }

  // Unsigned fields are read through the next wider signed read; an absent optional field keeps
  // its value, and the low bits are stored back.
  BRIO_INLINE void read(unsigned char& value, uint8_t tag, bool isRequire = true) {
    short v = value;
    read(v, tag, isRequire);
    value = static_cast<unsigned char>(v);
  }
  BRIO_INLINE void read(unsigned short& value, uint8_t tag, bool isRequire = true) {
    int v = value;
    read(v, tag, isRequire);
    value = static_cast<unsigned short>(v);
  }
  BRIO_INLINE void read(unsigned int& value, uint8_t tag, bool isRequire = true) {
    long long v = value;
    read(v, tag, isRequire);
    value = static_cast<unsigned int>(v);
  }

  // ---- floating point ----

  BRIO_INLINE void read(float& value, uint8_t tag, bool isRequire = true) {
    if (!find(tag, isRequire, kMissing)) return;
    HeadData head = takeHead();
    switch (head.type) {
      case BRIO_TYPE_ZERO_TAG:
        value = 0.0f;
        break;
      case BRIO_TYPE_FLOAT:
        value = std::bit_cast<float>(take<uint32_t>());
        break;
      default:
        throwMismatch("Float", tag, head.type);
    }
  }

  BRIO_INLINE void read(double& value, uint8_t tag, bool isRequire = true) {
    if (!find(tag, isRequire, kMissing)) return;
    HeadData head = takeHead();
    switch (head.type) {
      case BRIO_TYPE_ZERO_TAG:
        value = 0.0;
        break;
      case BRIO_TYPE_FLOAT:
        value = std::bit_cast<float>(take<uint32_t>());
        break;
      case BRIO_TYPE_DOUBLE:
        value = std::bit_cast<double>(take<uint64_t>());
        break;
      default:
        throwMismatch("Double", tag, head.type);
    }
  }

  // ---- strings ----

  // The string is replaced only once all of its bytes have been read.
  void read(std::string& value, uint8_t tag, bool isRequire = true) {
    if (!find(tag, isRequire, kMissing)) return;
    HeadData head = takeHead();
    if (head.type == BRIO_TYPE_STRING1) {
      uint8_t length = take<uint8_t>();
      if (length > this->remaining()) this->throwOverflow();
      value.assign(this->current(), length);
      this->advance(length);
    } else if (head.type == BRIO_TYPE_STRING4) {
      uint32_t length = take<uint32_t>();
      if (length > kMaxStringLength) {
        throw BrioDecodeInvalidValue(
            brioFormat("invalid string size, tag: %d, size: %d", tag, static_cast<int32_t>(length)));
      }
      if (length > this->remaining()) this->throwOverflow();
      std::string text(this->current(), length);
      this->skipBytes(length);
      value.swap(text);
    } else {
      throwMismatch("string", tag, head.type);
    }
  }

  // ---- byte arrays (std::vector<char> only) ----

  template <typename Alloc>
  void read(std::vector<char, Alloc>& value, uint8_t tag, bool isRequire = true) {
    readBytes(value, tag, isRequire);
  }

  // ---- lists: every other vector, signed and unsigned chars included, element by element ----

  template <typename T, typename Alloc>
  requires(!std::is_same_v<T, char>) void read(std::vector<T, Alloc>& value, uint8_t tag, bool isRequire = true) {
    if (!find(tag, isRequire, kMissing)) return;
    HeadData head = takeHead();
    if (head.type != BRIO_TYPE_LIST) throwMismatch("vector", tag, head.type);
    DepthGuard guard(*this);
    int32_t count = readCount(tag, head.type);
    readElements(value, static_cast<uint32_t>(count));
  }

  // ---- maps ----

  // A valid count clears the map; a key that repeats keeps its first value.
  template <typename K, typename V, typename Compare, typename Alloc>
  void read(std::map<K, V, Compare, Alloc>& value, uint8_t tag, bool isRequire = true) {
    if (!find(tag, isRequire, kMissing)) return;
    HeadData head = takeHead();
    if (head.type != BRIO_TYPE_MAP) throwMismatch("map", tag, head.type);
    DepthGuard guard(*this);
    int32_t count = 0;
    read(count, 0, true);
    if (count < 0) throw BrioDecodeInvalidValue(brioFormat("invalid map, tag: %d, size: %d", tag, count));
    // The map's own nodes are read into again rather than freed and made anew.
    using Map = std::map<K, V, Compare, Alloc>;
    std::vector<typename Map::node_type> spare;
    spare.reserve(value.size());
    while (!value.empty()) spare.push_back(value.extract(value.begin()));
    for (int32_t i = 0; i < count; ++i) {
      typename Map::node_type node;
      if (spare.empty()) {
        Map one;
        one.emplace(K{}, V{});
        node = one.extract(one.begin());
      } else {
        node = std::move(spare.back());
        spare.pop_back();
        node.key() = K{};
        node.mapped() = V{};
      }
      read(node.key(), 0, true);
      read(node.mapped(), 1, true);
      // Entries usually arrive in ascending order: insert at the end first. A key already
      // present keeps its first value.
      auto hint = value.end();
      value.insert(hint, std::move(node));
    }
  }

  // ---- nested records ----

  template <typename T>
  requires std::is_base_of_v<BrioStructBase, T>
  void read(T& value, uint8_t tag, bool isRequire = true) {
    if (!find(tag, isRequire, kMissing)) return;
    HeadData head = takeHead();
    if (head.type != BRIO_TYPE_STRUCT_S) throwMismatch("struct", tag, head.type);
    DepthGuard guard(*this);
    value.readFrom(*this);
    skipToStructEnd();
  }

  static constexpr uint32_t kMaxStringLength = 104857600;

 private:
  static constexpr const char* kMissing = "require field not exist, tag: %d";

  // Bounds the nesting of containers and records met in the input.
  struct DepthGuard {
    explicit DepthGuard(BrioInputStream& s) : stream(s) {
      if (++stream.depth_ > kBrioMaxNestingDepth) {
        --stream.depth_;
        throw BrioDecodeException(brioFormat("nesting too deep, depth: %d.", kBrioMaxNestingDepth));
      }
    }
    ~DepthGuard() { --stream.depth_; }
    BrioInputStream& stream;
  };

  // Positions the cursor on the field's head. The common case, the wanted field being the next
  // one, is decided from one byte; anything else goes through the full search.
  BRIO_INLINE bool find(uint8_t tag, bool isRequire, const char* missing) {
    uint32_t remaining = this->remaining();
    if (remaining > 0) {
      uint8_t byte = static_cast<uint8_t>(*this->current());
      if ((byte & 0x0F) != BRIO_TYPE_STRUCT_E) {
        if (tag < 15) {
          if ((byte >> 4) == tag) return true;
        } else if ((byte >> 4) == 15 && remaining > 1 && static_cast<uint8_t>(this->current()[1]) == tag) {
          return true;
        }
      }
    }
    return findSlow(tag, isRequire, missing);
  }
  [[gnu::noinline]] bool findSlow(uint8_t tag, bool isRequire, const char* missing) {
    if (skipToTag(tag)) return true;
    if (isRequire) throwMissing(missing, tag);
    return false;
  }

  // Consumes the head at the cursor.
  BRIO_INLINE HeadData takeHead() {
    if (this->remaining() == 0) this->throwOverflow();
    uint8_t byte = static_cast<uint8_t>(*this->current());
    HeadData head{static_cast<uint8_t>(byte & 0x0F), static_cast<uint8_t>(byte >> 4)};
    if (head.tag == 15) {
      if (this->remaining() < 2) this->throwOverflow();
      head.tag = static_cast<uint8_t>(this->current()[1]);
      this->advance(2);
    } else {
      this->advance(1);
    }
    return head;
  }

  // A big-endian body of T at the cursor, consumed.
  template <typename T>
  BRIO_INLINE T take() {
    if (this->remaining() < sizeof(T)) this->throwOverflow();
    T value;
    if constexpr (sizeof(T) == 1) {
      value = static_cast<T>(*this->current());
    } else {
      value = loadBigEndian<T>(this->current());
    }
    this->advance(sizeof(T));
    return value;
  }

  [[noreturn, gnu::noinline, gnu::cold]] static void throwMismatch(const char* what, uint8_t tag, uint8_t type) {
    throw BrioDecodeMismatch(brioFormat("read '%s' type mismatch, tag: %d, get type: %d.", what, tag, type));
  }
  [[noreturn, gnu::noinline, gnu::cold]] static void throwMissing(const char* missing, uint8_t tag) {
    throw BrioDecodeRequireNotExist(brioFormat(missing, tag));
  }

  // The count of a list at tag 0; negative counts are refused.
  int32_t readCount(uint8_t tag, uint8_t type) {
    int32_t count = 0;
    read(count, 0, true);
    if (count < 0)
      throw BrioDecodeInvalidValue(brioFormat("invalid size, tag: %d, type: %d, size: %d", tag, type, count));
    return count;
  }

  // Reads count elements at tag 0 into the vector, resized to count. Every element takes at
  // least one byte, so a count beyond the bytes that remain cannot be met: the vector is then
  // sized only for what the input could hold, and the read fails at the first absent element
  // exactly as it would with the full size.
  template <typename T, typename Alloc>
  void readElements(std::vector<T, Alloc>& value, uint32_t count) {
    uint32_t affordable = std::min<uint32_t>(count, this->remaining() + 1);
    value.resize(affordable);
    for (auto& element : value) read(element, 0, true);
    if (affordable < count) throw BrioDecodeRequireNotExist(brioFormat(kMissing, 0));
  }

  template <typename Bytes>
  void readBytes(Bytes& value, uint8_t tag, bool isRequire) {
    if (!find(tag, isRequire, kMissing)) return;
    HeadData head = takeHead();
    if (head.type == BRIO_TYPE_SIMPLE_LIST) {
      HeadData element = takeHead();
      if (element.type != BRIO_TYPE_INT1) {
        throw BrioDecodeMismatch(brioFormat("type mismatch, tag: %d, type: %d, %d", tag, head.type, element.type));
      }
      int32_t length = 0;
      read(length, 0, true);
      if (length < 0) {
        throw BrioDecodeInvalidValue(
            brioFormat("invalid size, tag: %d, type: %d, %d, size: %d", tag, head.type, element.type, length));
      }
      if (static_cast<uint32_t>(length) > this->remaining()) this->throwOverflow();
      value.resize(static_cast<size_t>(length));
      if (length) std::memcpy(value.data(), this->current(), static_cast<size_t>(length));
      this->advance(static_cast<uint32_t>(length));
    } else if (head.type == BRIO_TYPE_LIST) {
      DepthGuard guard(*this);
      int32_t count = readCount(tag, head.type);
      uint32_t affordable = std::min<uint32_t>(static_cast<uint32_t>(count), this->remaining() + 1);
      value.resize(affordable);
      for (auto& byte : value) {
        char c = 0;
        read(c, 0, true);
        byte = static_cast<typename Bytes::value_type>(c);
      }
      if (affordable < static_cast<uint32_t>(count)) {
        throw BrioDecodeRequireNotExist(brioFormat("require field not exist, tag: %d.", 0));
      }
    } else {
      throw BrioDecodeMismatch(brioFormat("type mismatch, tag: %d, type: %d", tag, head.type));
    }
  }

  int depth_ = 0;
};

}  // namespace tarn
