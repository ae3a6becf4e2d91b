#pragma once
// analyticsuvo::UniPacket: the crash-report SDK's packet envelope, the runtime's own template-form
// envelope over the SDK's streams: a request packet whose buffer holds an attribute set, encoded
// behind a 4-byte big-endian length that counts itself.

#include "Brio/uvo/UniAttribute.h"
#include "Brio/uvo/UniPacket.h"
#include "crashreport/analyticstarn/RequestPacket.h"

namespace analyticsuvo {

template <typename Writer = analyticstarn::BufferWriter, typename Reader = analyticstarn::BufferReader>
using UniAttribute = uvo::UniAttribute<Writer, Reader>;

using UniPacket = uvo::UniPacket<analyticstarn::BufferWriter, analyticstarn::BufferReader>;

}  // namespace analyticsuvo
