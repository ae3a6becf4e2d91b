#pragma once
// PackUvo / UnpackUvo: write a wire structure bare (its fields alone) into a byte array of the
// caller's, and read one back, turning every failure of the runtime into a result code:
//    0    done
//   -100  the array is too small (pack)
//   -101  a field of a wire type the structure does not accept (unpack)
//   -103  a required field missing (unpack; its text is logged)
//   -104  a string over the size limit, or a negative count or length
//   -1    anything else (input cut short, no memory, a negative length given)

#include <cstdint>
#include <exception>

#include "Brio/tarn/BrioException.h"
#include "Brio/tarn/BrioInputStream.h"
#include "Brio/tarn/BrioOutputStream.h"
#include "Brio/tarn/BufferReader.h"
#include "Brio/tarn/FixedBufferWriter.h"

namespace tarn {
// Writes "exception : <text>" to the platform log.
void logUnpackRequireFailure(const char* text);
}  // namespace tarn

// On entry length holds the array's size; on success it holds the number of bytes written. It
// keeps its value on failure.
template <typename T>
int32_t PackUvo(const T& value, char* buffer, int32_t& length) {
  try {
    tarn::BrioOutputStream<tarn::FixedBufferWriter> out;
    out.setBuffer(buffer, length > 0 ? static_cast<uint32_t>(length) : 0);
    value.writeTo(out);
    length = static_cast<int32_t>(out.length());
    return 0;
  } catch (const tarn::BrioNotEnoughBuff&) {
    return -100;
  } catch (const tarn::BrioDecodeInvalidValue&) {
    return -104;
  } catch (...) {
    return -1;
  }
}

// Reads length bytes; bytes after the structure are ignored. value keeps the fields read before a
// failure.
template <typename T>
int32_t UnpackUvo(const char* buffer, int32_t length, T& value) {
  if (length < 0) return -1;
  try {
    tarn::BrioInputStream<tarn::BufferReader> in;
    in.setBuffer(buffer, static_cast<uint32_t>(length));
    value.readFrom(in);
    return 0;
  } catch (const tarn::BrioDecodeMismatch&) {
    return -101;
  } catch (const tarn::BrioDecodeInvalidValue&) {
    return -104;
  } catch (const tarn::BrioDecodeRequireNotExist& e) {
    tarn::logUnpackRequireFailure(e.what());
    return -103;
  } catch (...) {
    return -1;
  }
}
