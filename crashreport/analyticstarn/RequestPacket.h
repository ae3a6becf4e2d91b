#pragma once
// analyticstarn::RequestPacket: the packet of the crash-report SDK's envelope, the runtime's own
// template-form request packet (ten fields naming a servant and a function and carrying the
// attribute set as bytes).

#include "Brio/uvo/RequestPacket.h"
#include "crashreport/analyticstarn/AnalyticsTarn.h"

namespace analyticstarn {

using RequestPacket = uvo::RequestPacket;

}  // namespace analyticstarn
