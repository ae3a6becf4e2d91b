#pragma once
// One TLV record of a login request or reply body: a 16-bit tag, a 16-bit length and the value.
//
// OrvoTlv is the base of every kind and, used as it is (a plain TLV), carries only its tag: it
// encodes as the 2-byte tag alone and decodes by skipping its whole value. The kinds of the
// individual tags derive from it, lay out their fields in encodeValue() and read them in decode().

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/Data.h"

class OrvoTlv {
 public:
  OrvoTlv() = default;
  explicit OrvoTlv(uint16_t tag) : wTlvT_(tag) {}
  virtual ~OrvoTlv() = default;

  // A plain TLV with that tag.
  static std::shared_ptr<OrvoTlv> initWithTag(uint16_t tag);

  uint16_t wTlvT() const { return wTlvT_; }
  void setWTlvT(uint16_t tag) { wTlvT_ = tag; }

  // Appends the wire form (tag, then the kind's length and value) to `out`. Returns 0, or -1 with
  // nothing appended when the value would not fit its 16-bit length.
  int32_t encode(platform::Data& out);
  // Reads the length and value of one TLV whose tag the caller has already read. `cursor` walks the
  // received body; `left` counts the bytes remaining in the list. 0, or -1 when the list runs short.
  virtual int32_t decode(const uint8_t** cursor, int32_t* left);

  // The key string under which TLV objects are filed: "0x" and the tag in lower-case hex.
  std::string getTlvTagString() const;
  static std::string tagString(uint16_t tag);

  // A new object of the same kind with the same tag; no other field is carried over.
  virtual std::shared_ptr<OrvoTlv> copy() const;

 protected:
  // Whether the kind writes a length and a value after the tag (a plain TLV does not).
  virtual bool hasValue() const { return false; }
  // The kind's own step: appends the value, without its length.
  virtual void encodeValue(platform::Data&) {}

  template <typename Kind>
  std::shared_ptr<OrvoTlv> copyAs() const {
    auto object = std::make_shared<Kind>();
    object->setWTlvT(wTlvT());
    return object;
  }

 private:
  uint16_t wTlvT_ = 0;
};
