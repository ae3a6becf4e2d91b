/*
 * Builds the verification steps that the login server asks of a password login, and checks the
 * client's answers. The factory functions fill only the fields for their kind. askCode, askTlvs
 * and wrongAnswerTlv produce what the server sends for a step. isAnsweredBy matches the answering
 * sub-command, parses the answer TLV with FieldReader and compares the result with the step's own
 * data. For a challenge, the exponent X is checked with OpenSSL modular exponentiation. For an SMS
 * step, the random bytes given to askTlvs must be passed again to isAnsweredBy, because the
 * client's echo of them is compared.
 */
#include "devserver/orvo/OrvoLoginStep.h"

#include <openssl/bn.h>

#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

namespace {

using platform::ByteView;
using platform::Data;

// Encodes one TLV as the tag, the value's size cut to 16 bits, and then the value; every ask TLV
// and TLV 0x146 are built here.
Data orvoLoginStepTlv(uint16_t tag, ByteView value) {
  Data out;
  orvoAppendU16(out, tag);
  orvoAppendU16(out, static_cast<uint16_t>(value.size()));
  orvoAppendBytes(out, value);
  return out;
}

// Reads the u16-length fields of an answer TLV's value.
class FieldReader {
 public:
  explicit FieldReader(ByteView bytes) : bytes_(bytes) {}
  // Big-endian. at_ never passes the size, so the remaining count cannot wrap.
  bool u16(uint16_t& v) {
    if (bytes_.size() - at_ < 2) return false;
    v = static_cast<uint16_t>(bytes_[at_] << 8 | bytes_[at_ + 1]);
    at_ += 2;
    return true;
  }
  // Reads a u16 length and then that many bytes. For example, 00 03 'a' 'b' fails, having consumed
  // only the length prefix.
  bool field(Data& out) {
    uint16_t n = 0;
    if (!u16(n) || bytes_.size() - at_ < n) return false;
    out.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
               bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + n));
    at_ += n;
    return true;
  }

 private:
  ByteView bytes_;
  size_t at_ = 0;
};

// G^X mod N = Y, with numbers as big-endian bytes.
bool solves(ByteView g, ByteView n, ByteView y, ByteView x) {
  // Each number is read from big-endian bytes. A failed allocation, a failed exponentiation or an
  // unequal result all give false, and every object is freed either way. Example: G=2, N=11, Y=8
  // with X=3 gives 2^3 mod 11 = 8, so it holds.
  BN_CTX* ctx = BN_CTX_new();
  BIGNUM* G = BN_bin2bn(g.data(), static_cast<int>(g.size()), nullptr);
  BIGNUM* N = BN_bin2bn(n.data(), static_cast<int>(n.size()), nullptr);
  BIGNUM* Y = BN_bin2bn(y.data(), static_cast<int>(y.size()), nullptr);
  BIGNUM* X = BN_bin2bn(x.data(), static_cast<int>(x.size()), nullptr);
  BIGNUM* R = BN_new();
  const bool ok = ctx && G && N && Y && X && R && BN_mod_exp(R, G, X, N, ctx) && BN_cmp(R, Y) == 0;
  BN_free(R);
  BN_free(X);
  BN_free(Y);
  BN_free(N);
  BN_free(G);
  BN_CTX_free(ctx);
  return ok;
}

}  // namespace

OrvoLoginStep OrvoLoginStep::pictureCode(std::string code) {
  OrvoLoginStep step;
  step.kind = Kind::Picture;
  step.code = std::move(code);
  return step;
}

OrvoLoginStep OrvoLoginStep::smsCode(std::string code) {
  OrvoLoginStep step;
  step.kind = Kind::Sms;
  step.code = std::move(code);
  return step;
}

OrvoLoginStep OrvoLoginStep::challenge(Data g, Data n, Data y, Data s) {
  OrvoLoginStep step;
  step.kind = Kind::Challenge;
  step.g = std::move(g);
  step.n = std::move(n);
  step.y = std::move(y);
  step.s = std::move(s);
  return step;
}

// Falls through to 0x06 only for a kind outside the enum; the other two switches here do the same.
uint8_t OrvoLoginStep::askCode() const {
  switch (kind) {
    case Kind::Picture:
      return 0x02;
    case Kind::Sms:
      return 0xa0;
    case Kind::Challenge:
      return 0x03;
  }
  return 0x06;
}

uint16_t OrvoLoginStep::answerSubCommand() const {
  switch (kind) {
    case Kind::Picture:
      return 2;
    case Kind::Sms:
      return 7;
    case Kind::Challenge:
      return 6;
  }
  return 0;
}

// A picture's wrong code equals its ask code, so a wrong picture answer simply asks for the
// picture again.
uint8_t OrvoLoginStep::wrongCode() const {
  switch (kind) {
    case Kind::Picture:
      return 0x02;
    case Kind::Sms:
      return 0xa3;
    case Kind::Challenge:
      return 0x06;
  }
  return 0x06;
}

// Picture gives one TLV 0x105 (signature, then picture). SMS gives 0x126 (a u16 0 and the random)
// and 0x129, where timeout is written before holdTime and then the phone number follows. Challenge
// gives 0x122 with G, N, Y, S and a trailing u16 0.
std::vector<Data> OrvoLoginStep::askTlvs(const Data& random) const {
  std::vector<Data> tlvs;
  Data value;
  switch (kind) {
    case Kind::Picture:
      orvoAppendBytes16(value, pictureSig);
      orvoAppendBytes16(value, picture);
      tlvs.push_back(orvoLoginStepTlv(0x105, value));
      break;
    case Kind::Sms: {
      orvoAppendU16(value, 0);
      orvoAppendBytes16(value, random);
      tlvs.push_back(orvoLoginStepTlv(0x126, value));
      Data params;
      orvoAppendU32(params, timeout);
      orvoAppendU32(params, holdTime);
      orvoAppendText16(params, phoneNo);
      tlvs.push_back(orvoLoginStepTlv(0x129, params));
      break;
    }
    case Kind::Challenge:
      orvoAppendBytes16(value, g);
      orvoAppendBytes16(value, n);
      orvoAppendBytes16(value, y);
      orvoAppendBytes16(value, s);
      orvoAppendU16(value, 0);
      tlvs.push_back(orvoLoginStepTlv(0x122, value));
      break;
  }
  return tlvs;
}

// Only an SMS step that has wrongCodeText yields one. The 163 written here is 0xa3, the SMS step's
// wrongCode, followed by a fixed title, the configured text, a u16 0 and an empty text.
std::optional<Data> OrvoLoginStep::wrongAnswerTlv() const {
  if (kind != Kind::Sms || !wrongCodeText) return std::nullopt;
  Data value;
  orvoAppendU16(value, 0);
  orvoAppendU16(value, 163);
  orvoAppendText16(value, "验证码错误");
  orvoAppendText16(value, *wrongCodeText);
  orvoAppendU16(value, 0);
  orvoAppendText16(value, "");
  return orvoLoginStepTlv(0x146, value);
}

// A wrong sub-command, a missing TLV or a truncated field all give false, and trailing bytes are
// ignored. The picture answer must carry version 2 and echo pictureSig. The SMS version is read
// but not checked. The challenge answer must repeat G, N and Y exactly and give an X that solves
// them.
bool OrvoLoginStep::isAnsweredBy(const OrvoLoginRequest& request, const Data& random) const {
  if (request.subCommand != answerSubCommand()) return false;
  switch (kind) {
    case Kind::Picture: {
      auto it = request.values.find(0x2);
      if (it == request.values.end()) return false;
      FieldReader r(it->second);
      uint16_t version = 0;
      Data typed, sig;
      return r.u16(version) && r.field(typed) && r.field(sig) && version == 2 &&
             platform::stringFromData(typed) == code && sig == pictureSig;
    }
    case Kind::Sms: {
      auto it = request.values.find(0x127);
      if (it == request.values.end()) return false;
      FieldReader r(it->second);
      uint16_t version = 0;
      Data typed, echoed;
      return r.u16(version) && r.field(typed) && r.field(echoed) && platform::stringFromData(typed) == code &&
             echoed == random;
    }
    case Kind::Challenge: {
      auto it = request.values.find(0x123);
      if (it == request.values.end()) return false;
      FieldReader r(it->second);
      Data g2, n2, y2, x;
      return r.field(g2) && r.field(n2) && r.field(y2) && r.field(x) && g2 == g && n2 == n && y2 == y &&
             solves(g, n, y, x);
    }
  }
  return false;
}
