// The template form's reader: a nested record (with lists, maps, byte arrays and recursion) read
// with readFrom at tag 0, then written back and read again.

#include <cstddef>
#include <cstdint>

#include "Brio/tarn/BufferReader.h"
#include "Brio/tarn/BufferWriter.h"
#include "fuzz/brio/FuzzStructs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tarn::BrioInputStream<tarn::BufferReader> in(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
  FuzzNode node;
  try {
    in.read(node, 0, true);
  } catch (const tarn::BrioException&) {
    return 0;
  }
  tarn::BrioOutputStream<tarn::BufferWriter> out;
  out.write(node, 0);
  tarn::BrioInputStream<tarn::BufferReader> again(out.buffer(), out.length());
  FuzzNode back;
  again.read(back, 0, true);  // what was written must read back
  return 0;
}
