#pragma once
// Voice message files: AMR-NB files (single channel, "#!AMR\n" then frames) to WAV for playback,
// 16-bit PCM recordings (raw or in a CAF file) to AMR for sending, and Android 3GP clips unwrapped
// to AMR. Plain functions without state: bytes come in, new bytes go out.
//
// Voice bytes come from the partner, so every size and offset read from them is checked before
// use; input that cannot be read gives nothing (std::nullopt).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/foundation/Data.h"

// The storage magic of a single-channel AMR-NB file.
inline constexpr char kAmrMagic[] = "#!AMR\n";
inline constexpr size_t kAmrMagicSize = 6;
// The largest frame (type 7, 12.2 kbit/s), table-of-contents byte included.
inline constexpr size_t kAmrMaxFrameSize = 32;
// Samples a frame gives or takes: 20 ms at 8000 samples a second.
inline constexpr size_t kAmrFrameSamples = 160;
// Size of the WAV header written before the samples.
inline constexpr size_t kWaveHeaderSize = 48;
// Most frames converted in one go either way: ten minutes of speech (a voice message is at most
// one). Longer input is refused as a whole, so the output stays bounded whatever the input claims.
inline constexpr size_t kMaxVoiceFrames = 30000;

// The unsigned big-endian 64-bit value in the 8 bytes at `bytes`.
uint64_t readBigEndian64(const uint8_t* bytes);

// The size in bytes (table-of-contents byte included) of a frame of the type in the given
// table-of-contents byte: 13..32 for the speech types 0..7, 1 for comfort noise (8), 0 for 9..15.
size_t amrFrameSizeForToc(uint8_t toc);

// An Android 3GP clip ("ftyp" box, then the box holding the frames) as an AMR file. Input that is
// not such a clip comes back unchanged; a clip whose box sizes do not fit the input gives nothing.
std::optional<platform::Data> amrDataFromThreeGpData(platform::ByteView bytes);

// The frame at `position`: copies it into `frame` and sets its size and table-of-contents byte.
// Returns the frame's size, or 0 when there is no speech frame there or it does not fit the input.
size_t readFirstAmrFrame(platform::ByteView bytes, size_t position, std::span<uint8_t, kAmrMaxFrameSize> frame,
                         size_t& frameSize, uint8_t& toc);

// The next frame at or after `position` that starts with `toc` and lies wholly within the input
// (every frame is taken to have the first frame's type and size). Copies it into `frame` and
// returns the bytes consumed from `position` to the frame's end, or 0 when there is none.
size_t readNextAmrFrame(platform::ByteView bytes, size_t position, std::span<uint8_t, kAmrMaxFrameSize> frame,
                        size_t frameSize, uint8_t toc);

// Appends the 48-byte WAV header (8000 Hz, 16-bit mono PCM) for `frameCount` frames of samples.
void appendWaveHeader(platform::Data& to, uint32_t frameCount);

// An AMR file (or an Android 3GP clip) as a WAV file. An AMR file without a readable first frame
// comes back as it is; empty input, input that is not AMR, and input of more than
// kMaxVoiceFrames frames give nothing.
std::optional<platform::Data> waveDataFromAmrData(platform::ByteView bytes);

// Bytes of input one frame takes for the given layout (channels × bits / 8 × 160), or 0 for
// layouts other than 8 or 16 bits with 1 or 2 channels.
size_t pcmFrameBytes(int32_t channels, int32_t bitsPerSample);

// One frame of PCM (`pcmFrameBytes` bytes at least) as 160 mono 16-bit samples. 16-bit samples are
// little-endian; stereo is mixed down by averaging, 8-bit samples are unsigned and shifted left by
// 7. Returns the bytes consumed, or 0 for an unsupported layout or too little input.
size_t readPcmFrame(std::span<int16_t, kAmrFrameSamples> out, platform::ByteView bytes, int32_t channels,
                    int32_t bitsPerSample);

// PCM as an AMR file at 12.2 kbit/s without discontinuous transmission. A last partial frame is
// dropped. Gives nothing for an unsupported layout or more than kMaxVoiceFrames frames.
std::optional<platform::Data> amrDataFromPcmData(platform::ByteView bytes, int32_t channels, int32_t bitsPerSample);

// The offset of the sample bytes of a CAF recording: just after the "data" chunk's 12-byte header
// when the chunks are exactly "desc", "free" and "data" (the chunk's 4-byte edit count is thus read
// as samples). 0 when the input is not laid out so; nothing when a chunk size does not fit the input.
std::optional<size_t> cafDataChunkOffset(platform::ByteView bytes);

// A CAF recording as an AMR file: the bytes from the "data" chunk's samples to the end, or the
// whole input when it is not laid out as expected. Nothing without input, without samples, or when
// a chunk size does not fit the input.
std::optional<platform::Data> amrDataFromCafData(platform::ByteView bytes, int32_t channels, int32_t bitsPerSample);
