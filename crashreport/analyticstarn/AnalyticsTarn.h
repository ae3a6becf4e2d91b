#pragma once
// analyticstarn: the crash-report SDK's names for the template form of the serialisation runtime.
// The SDK keeps its own namespace for the streams, buffers and exceptions; the encoding is the
// runtime's, so the names stand for the runtime's own classes.

#include "Brio/tarn/BrioException.h"
#include "Brio/tarn/BrioInputStream.h"
#include "Brio/tarn/BrioOutputStream.h"
#include "Brio/tarn/BrioStructBase.h"
#include "Brio/tarn/BufferReader.h"
#include "Brio/tarn/BufferWriter.h"

namespace analyticstarn {

using tarn::BrioDecodeException;
using tarn::BrioException;
using tarn::brioFormat;
using tarn::BrioInputStream;
using tarn::BrioOutputStream;
using tarn::BrioStructBase;
using tarn::BufferReader;
using tarn::BufferWriter;

using InputStream = BrioInputStream<BufferReader>;
using OutputStream = BrioOutputStream<BufferWriter>;

}  // namespace analyticstarn
