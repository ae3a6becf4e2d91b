// Sound files from outside (voice clips converted from downloads, bundle sounds): CAF and WAV
// decoding, the round trip of what decodes, and the EXIF orientation writer on the same bytes.

#include <cstddef>
#include <cstdint>

#include "platform/graphics/ExifWriter.h"
#include "platform/media/AudioFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const platform::ByteView bytes(data, size);
  if (auto pcm = platform::AudioFile::decode(bytes)) {
    if (pcm->channels < 1 || pcm->samples.size() % static_cast<size_t>(pcm->channels) != 0) __builtin_trap();
    auto again = platform::AudioFile::decode(platform::AudioFile::cafData(*pcm));
    if (!again || again->samples != pcm->samples) __builtin_trap();
  }
  (void)platform::ExifWriter::jpegWithOrientation(bytes, static_cast<int>(size % 9));
  return 0;
}
