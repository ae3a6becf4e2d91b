#pragma once
// A verification step that the devserver's login server asks of an account's password login
// before it issues tickets: a picture code (reply code 2, TLV 0x105), an SMS code (0xa0, TLVs
// 0x126 and 0x129) or the computational challenge (3, TLV 0x122). The client answers with
// sub-command 2 (TLV 0x2), 7 (0x127) or 6 (0x123); the server checks the answer: the picture or
// SMS code typed, or an X with G^X mod N = Y for the G, N and Y it sent.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devserver/orvo/OrvoLoginRequest.h"
#include "platform/foundation/Data.h"

struct OrvoLoginStep {
  enum class Kind { Picture, Sms, Challenge };

  Kind kind = Kind::Picture;
  // The picture or SMS code expected.
  std::string code;
  // Picture: the picture bytes and the picture ticket that the answer carries back.
  platform::Data picture{0x89, 'P', 'N', 'G'};
  platform::Data pictureSig = platform::dataFromString("picsig");
  // SMS: the seconds before another code may be asked, the seconds the code stays valid, the
  // masked phone number, and the server text sent with a wrong code (TLV 0x146), if any.
  uint32_t holdTime = 60;
  uint32_t timeout = 600;
  std::string phoneNo = "138****5678";
  std::optional<std::string> wrongCodeText;
  // Challenge: G, N, Y and the first exponent S, big-endian.
  platform::Data g, n, y, s;

  static OrvoLoginStep pictureCode(std::string code);
  static OrvoLoginStep smsCode(std::string code);
  static OrvoLoginStep challenge(platform::Data g, platform::Data n, platform::Data y, platform::Data s);

  // The reply code that asks for the step, the sub-command that answers it.
  uint8_t askCode() const;
  uint16_t answerSubCommand() const;
  // The reply code for a wrong answer: the picture is asked again (2), a wrong SMS code is 0xa3,
  // a wrong challenge answer fails the login (6).
  uint8_t wrongCode() const;
  // The encoded TLVs (tag, length, value) that ask for the step; `random` is the SMS random data.
  std::vector<platform::Data> askTlvs(const platform::Data& random) const;
  // The encoded TLV 0x146 that goes with a wrong answer, when there is a text for it.
  std::optional<platform::Data> wrongAnswerTlv() const;
  // Whether the request answers the step.
  bool isAnsweredBy(const OrvoLoginRequest& request, const platform::Data& random) const;
};
