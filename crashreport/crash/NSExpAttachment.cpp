/*
 * Maps an attachment between the wire model and the compact form described in the header. Its data
 * may be absent, while its type is always present.
 */
#include "crashreport/crash/NSExpAttachment.h"

#include "crashreport/crash/CrashWireText.h"

void NSExpAttachment::createUVOModel(exceptionupload::Attachment& model) const {
  model.type = type;
  if (fileName) model.fileName = *fileName;
  if (data) model.data.assign(data->begin(), data->end());
}

void NSExpAttachment::initWithUVOModel(const exceptionupload::Attachment& model) {
  type = model.type;
  fileName = CrashWireText::fromWire(model.fileName);
  // data always becomes present, as an empty buffer when the wire data was empty.
  data = platform::Data(model.data.begin(), model.data.end());
}

platform::Data NSExpAttachment::encode() const {
  platform::Data out;
  out.push_back(static_cast<uint8_t>(type));
  CrashWireText::appendShort(out, fileName);
  // Absent data is written as length 0, so decode gives it back as present, empty data.
  uint32_t length = data ? static_cast<uint32_t>(data->size()) : 0;
  // Writes the length big-endian; for example, 300 becomes 00 00 01 2C.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(length >> shift));
  if (data) platform::append(out, *data);
  return out;
}

bool NSExpAttachment::decode(platform::ByteView bytes) {
  if (bytes.empty()) return false;
  size_t offset = 0;
  // The type byte is read back as signed; for example, 0xFF becomes -1.
  type = static_cast<int8_t>(bytes[offset++]);
  if (!CrashWireText::readShort(bytes, offset, fileName)) return false;
  // readShort leaves offset at or below the size, so this subtraction cannot wrap.
  if (bytes.size() - offset < 4) return false;
  uint32_t length = 0;
  for (int i = 0; i < 4; ++i) length = (length << 8) | bytes[offset++];
  // Bytes after the data are ignored.
  if (length > bytes.size() - offset) return false;
  data = platform::Data(bytes.begin() + static_cast<long>(offset), bytes.begin() + static_cast<long>(offset + length));
  return true;
}
