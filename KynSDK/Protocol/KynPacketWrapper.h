#pragma once
// The long-connection packet codec and the key holder of one request exchange.
//
// kyn_pack builds one outgoing packet: the upstream structure packed bare, compressed when the
// flags ask, enciphered under the key of the encryption mode, behind the packet head
// (KynPacketHead.h). kyn_unpack parses one received packet into the downstream structure, with one
// retry under the previous B2 key for mode 1; kyn_unpack_tlv reads one unit of a streamed reply
// under the key that opened its head packet.
//
// KynPacketWrapper holds the keys of one exchange (current and previous B2 key, ST key) and what
// the last packet unpacked with it announced. A wrapper made for a request knows the mode the
// request went out under and accepts replies in that mode only: a reply cannot choose a weaker
// mode, or another key, than its request used. What a packet announces (version, mode, flags, the
// key that opened it, the retry under the previous B2 key) is kept only once the packet opened:
// a packet that does not open leaves the wrapper as it was.

#include <cstdint>
#include <memory>
#include <optional>

#include "Brio/hxp/HXP_PROTOCAL.h"
#include "KynSDK/Protocol/KynLoginKeys.h"
#include "platform/foundation/Data.h"

class KynPacketWrapper {
 public:
  // The keys of the current account (KynLoginKeys), useOldB2Key NO, no expected mode.
  KynPacketWrapper();
  // Given keys (absent: none), useOldB2Key NO, no expected mode.
  KynPacketWrapper(std::optional<platform::Data> b2Key, std::optional<platform::Data> stKey,
                   std::optional<platform::Data> oldB2Key);
  // The current account's keys, accepting replies in the given mode only.
  static std::shared_ptr<KynPacketWrapper> forRequest(uint8_t enc);
  // The same with the keys a request has just read (and sealed its packet with).
  static std::shared_ptr<KynPacketWrapper> forRequest(uint8_t enc, const KynLoginKeys& keys);

  // Copied from the head of the last packet unpacked with this wrapper.
  uint8_t version() const { return version_; }
  void setVersion(uint8_t v) { version_ = v; }
  uint8_t enc() const { return enc_; }
  void setEnc(uint8_t v) { enc_ = v; }
  uint32_t flag() const { return flag_; }
  void setFlag(uint32_t v) { flag_ = v; }

  const std::optional<platform::Data>& gtkey_b2() const { return gtkeyB2_; }
  void setGtkey_b2(std::optional<platform::Data> v) { gtkeyB2_ = std::move(v); }
  const std::optional<platform::Data>& gtkey_st() const { return gtkeySt_; }
  void setGtkey_st(std::optional<platform::Data> v) { gtkeySt_ = std::move(v); }
  const std::optional<platform::Data>& gtkey_b2_old() const { return gtkeyB2Old_; }
  void setGtkey_b2_old(std::optional<platform::Data> v) { gtkeyB2Old_ = std::move(v); }
  // The retry under the previous B2 key is in force (kept for the rest of the exchange).
  bool useOldB2Key() const { return useOldB2Key_; }
  void setUseOldB2Key(bool v) { useOldB2Key_ = v; }
  // The 16 bytes that opened the head packet (16 zero bytes for mode 0); the units use them.
  const platform::Data& encryptKey() const { return encryptKey_; }
  void setEncryptKey(platform::Data v) { encryptKey_ = std::move(v); }

  // A packet opened with this wrapper: its mode and key are the ones the units that follow open
  // under. A wrapper that opened nothing opens no unit.
  bool hasOpened() const { return hasOpened_; }
  void setHasOpened(bool v) { hasOpened_ = v; }

  // The mode the exchange's request went out under; when set, a packet in another mode is refused.
  const std::optional<uint8_t>& expectedEnc() const { return expectedEnc_; }
  void setExpectedEnc(std::optional<uint8_t> v) { expectedEnc_ = v; }

 private:
  uint8_t version_ = 0;
  uint8_t enc_ = 0;
  uint32_t flag_ = 0;
  std::optional<platform::Data> gtkeyB2_;
  std::optional<platform::Data> gtkeySt_;
  std::optional<platform::Data> gtkeyB2Old_;
  bool useOldB2Key_ = false;
  platform::Data encryptKey_;
  bool hasOpened_ = false;
  std::optional<uint8_t> expectedEnc_;
};

// One outgoing packet, or absent when the upstream cannot be packed, the mode's key is not 16
// bytes, or the ticket is longer than 65,535 bytes. flags gets 0x1000; bit 0x1 is cleared when the
// body could not be compressed. Without an upstream the packet is a head alone (uncompressed body
// length 0). The key is ignored for mode 0.
std::optional<platform::Data> kyn_pack(uint8_t version, uint8_t enc, uint32_t seqNo, uint32_t flags, uint32_t appId,
                                       uint64_t uin, platform::ByteView ticket, platform::ByteView key,
                                       const HXP_PROTOCAL::HxpUpstream* upstream);

// The downstream of one received packet, or none. Opens on a copy of the wrapper: only when the
// packet opened are its version, mode, flags and the key used written into the wrapper (and
// useOldB2Key when the previous B2 key opened it); a packet that does not open changes nothing.
std::unique_ptr<HXP_PROTOCAL::HxpDownstream> kyn_unpack(platform::ByteView packet, KynPacketWrapper& wrapper);

// The plain payload of one streamed-reply unit (its head included in the bytes), or none. The
// wrapper must be the one that unpacked the head packet of the same reply: one that opened no
// packet opens no unit, and a unit is taken in the clear only after a head that opened in mode 0.
std::optional<platform::Data> kyn_unpack_tlv(platform::ByteView unit, KynPacketWrapper& wrapper);
