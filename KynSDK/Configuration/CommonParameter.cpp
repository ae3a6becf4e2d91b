/*
 * Table-driven storage rules for CommonParameter. kFields gives each Field its coding key, its
 * getter rule and its fallback, and it is indexed by the Field value, so its rows must stay in the
 * enum's order. value() applies the rule. The copy constructor and encodeWithCoder both read
 * through value(), so an unset field reaches a copy or the archive as its fallback, while the
 * decoding constructor and setValue store raw numbers.
 */
#include "KynSDK/Configuration/CommonParameter.h"

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

namespace {

// Plain returns the stored number even when it is 0 or negative. DefaultOnly answers the fallback
// for 0 or less but leaves the field unchanged. DefaultWrittenBack also stores the fallback, so
// later raw reads see it.
enum class Rule { Plain, DefaultOnly, DefaultWrittenBack };

struct FieldInfo {
  const char* key;
  Rule rule;
  int32_t fallback;
};

constexpr FieldInfo kFields[CommonParameter::kFieldCount] = {
    {"connectionCount", Rule::Plain, 0},
    {"connectTimeout", Rule::Plain, 0},
    {"sendTimeout", Rule::Plain, 0},
    {"recvTimeout", Rule::Plain, 0},
    {"heartbeatTime", Rule::Plain, 0},
    {"requestTimeout", Rule::Plain, 0},
    {"maxPacketSize", Rule::DefaultOnly, 0x500000},
    {"maxLogFileSize", Rule::DefaultOnly, 6},
    {"logCacheTime", Rule::DefaultWrittenBack, 7},
    {"accReportCount", Rule::DefaultWrittenBack, 50},
    {"accReportSamples", Rule::DefaultWrittenBack, 20},
    {"accReportInterval", Rule::DefaultWrittenBack, 600},
    {"DNSTimeout", Rule::DefaultWrittenBack, 20},
    {"heartbeatTimeout", Rule::DefaultWrittenBack, 60},
    {"handshakeTimeout", Rule::DefaultWrittenBack, 30},
    {"timeoutRetryThreshold", Rule::Plain, 0},
    {"updateLastIpInterval", Rule::DefaultWrittenBack, 168},
    {"noneTcpLastInterval", Rule::DefaultWrittenBack, 6},
    {"reportSessoinFailSamples", Rule::DefaultWrittenBack, 100},
    {"testSpeedConnTimeout", Rule::DefaultWrittenBack, 20},
    {"testSpeedReqTimeout", Rule::DefaultWrittenBack, 30},
    {"openSessionTimeCost", Rule::DefaultWrittenBack, 30},
};

}  // namespace

CommonParameter::CommonParameter(const CommonParameter& other) : platform::Coding() {
  for (int i = 0; i < kFieldCount; ++i) setValue(static_cast<Field>(i), other.value(static_cast<Field>(i)));
}

CommonParameter::CommonParameter(platform::KeyedUnarchiver& coder) {
  for (int i = 0; i < kFieldCount; ++i) setValue(static_cast<Field>(i), coder.decodeInt32ForKey(kFields[i].key));
  if (rawValue(kDNSTimeout) < 1) setValue(kDNSTimeout, 20);
}

const char* CommonParameter::keyOf(Field field) {
  return kFields[field].key;
}

int32_t CommonParameter::value(Field field) const {
  int32_t v = fields_[field].load(std::memory_order_relaxed);
  const FieldInfo& info = kFields[field];
  // For example, logCacheTime holding 0 returns 7 and now holds 7, while maxLogFileSize holding -1
  // returns 6 and keeps -1.
  if (info.rule == Rule::Plain || v > 0) return v;
  if (info.rule == Rule::DefaultWrittenBack) fields_[field].store(info.fallback, std::memory_order_relaxed);
  return info.fallback;
}

void CommonParameter::encodeWithCoder(platform::KeyedArchiver& coder) const {
  for (int i = 0; i < kFieldCount; ++i) coder.encodeInt32(value(static_cast<Field>(i)), kFields[i].key);
}
