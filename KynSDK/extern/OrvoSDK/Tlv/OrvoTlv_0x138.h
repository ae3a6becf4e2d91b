#pragma once
// TLV 0x138: the validity table of ticket types. Reading it stores every entry at once in the
// shared platform information (validity in seconds per ticket type).

#include <vector>

#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv.h"

class OrvoTlv_0x138 : public OrvoTlv {
 public:
  struct Entry {
    uint16_t sigType = 0;   // the ticket's TLV tag
    uint32_t validity = 0;  // seconds
    bool operator==(const Entry&) const = default;
  };

  OrvoTlv_0x138() : OrvoTlv(0x138) {}
  int32_t decode(const uint8_t** cursor, int32_t* left) override;
  std::shared_ptr<OrvoTlv> copy() const override { return copyAs<OrvoTlv_0x138>(); }

  // The entries read (or to write).
  const std::vector<Entry>& entries() const { return entries_; }
  void setEntries(std::vector<Entry> entries) { entries_ = std::move(entries); }

 protected:
  void encodeValue(platform::Data& out) override;
  bool hasValue() const override { return true; }

 private:
  std::vector<Entry> entries_;
};
