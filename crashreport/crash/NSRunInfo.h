#pragma once
// NSRunInfo: the run-time facts of a crash record.

#include <cstdint>

#include "crashreport/protocol/RunInfo.h"
#include "platform/foundation/Data.h"

class NSRunInfo {
 public:
  void createUVOModel(exceptionupload::RunInfo& model) const;
  void initWithUVOModel(const exceptionupload::RunInfo& model);
  // Compact form, 28 bytes: battery and cpu as the two high bytes of their IEEE single form,
  // then the three sizes as 8 bytes big-endian.
  platform::Data encode() const;
  bool decode(platform::ByteView bytes);

  float battery = 0;
  float cpu = 0;
  int64_t freeMem = 0;
  int64_t freeStorage = 0;
  int64_t freeSDCard = 0;
};
