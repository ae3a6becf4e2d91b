/*
 * Converts a mix package between its type-to-element map and its wire bytes, and between the map
 * and stored records. On write, each element serialises itself into its own buffer, and the
 * buffers go out as one map at tag 0. On read, that map is parsed and each type is looked up in
 * the response registry to make an element that reads its own bytes. addUploadElements hands
 * records to every registered request type, and getUploadElements collects them back for deletion.
 */
#include "crashreport/mix/NSMixPackage.h"

#include <exception>

#include "crashreport/core/AnaProtocolDataRegister.h"
#include "crashreport/mix/AnaMixPackageElement.h"
#include "platform/foundation/Log.h"

void NSMixPackage::setDataToBuffer(analyticstarn::OutputStream* out) {
  if (!out) {
    TWYN_LOG_ERROR("ERROR: NSMixPackage setDataToBuffer meet nil bout");
    return;
  }
  // The stream's map writer takes int keys, so the int32-keyed map is copied across.
  std::map<int32_t, std::vector<char>> model;
  createUVOModle(model);
  std::map<int, std::vector<char>> wire(model.begin(), model.end());
  out->write(wire, 0);
}

// Elements that cannot serialise are logged and left out of the wire map, so they are simply
// absent from the written bytes.
void NSMixPackage::createUVOModle(std::map<int32_t, std::vector<char>>& model) const {
  for (const auto& [type, element] : mixMap()) {
    auto writer = std::dynamic_pointer_cast<AnaNSObjTransToBrioBufferProtocol>(element);
    if (!writer) {
      TWYN_LOG_ERROR("ERROR: mix data element did not implement protocol AnaNSObjTransToBrioBufferProtocol");
      continue;
    }
    analyticstarn::OutputStream out;
    writer->setDataToBuffer(&out);
    model[type].assign(out.buffer(), out.buffer() + out.length());
  }
}

// A read error clears the map rather than leaving earlier entries in place.
void NSMixPackage::initLocalObjWithUvoBuffer(analyticstarn::InputStream* in) {
  if (!in) return;
  std::map<int, std::vector<char>> wire;
  try {
    in->read(wire, 0, true);
  } catch (const std::exception& e) {
    TWYN_LOG_ERROR("ERROR: got AnaCommonStrategyProcesser processResponse exception {}", e.what());
    setMixMap({});
    return;
  }
  initWithMXUVOModel(std::map<int32_t, std::vector<char>>(wire.begin(), wire.end()));
}

// Types with no registered response type are skipped silently. The new map replaces the old one
// entirely rather than merging with it.
void NSMixPackage::initWithMXUVOModel(const std::map<int32_t, std::vector<char>>& model) {
  MixMap map;
  for (const auto& [type, bytes] : model) {
    auto objectType = AnaProtocolDataRegister::sharedInstance().getResponseObjectType(type);
    if (!objectType) continue;
    auto element = objectType->make();
    auto reader = std::dynamic_pointer_cast<AnaLocalObjInitWithUvoProtocol>(element);
    if (!reader) {
      TWYN_LOG_ERROR("ERROR: mix data element did not implement protocol AnaLocalObjInitWithUvoProtocol");
      continue;
    }
    analyticstarn::InputStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    reader->initLocalObjWithUvoBuffer(&in);
    map[type] = element;
  }
  setMixMap(std::move(map));
}

// Starts from the current map, so other types' entries survive, while every registered request
// type that yields an AnaMixPackageElement gets a fresh element and sees the full record list.
void NSMixPackage::addUploadElements(const Records& records) {
  auto& registry = AnaProtocolDataRegister::sharedInstance();
  MixMap map = mixMap();
  for (int32_t type : registry.getRequestObjectTypeKeys()) {
    auto objectType = registry.getRequestObjectType(type);
    if (!objectType) continue;
    auto element = objectType->make();
    if (auto collector = std::dynamic_pointer_cast<AnaMixPackageElement>(element)) {
      collector->addPkgElements(records);
      map[type] = element;
    }
  }
  setMixMap(std::move(map));
}

// Collects each element's records in ascending type order.
NSMixPackage::Records NSMixPackage::getUploadElements() const {
  Records all;
  for (const auto& [type, element] : mixMap()) {
    if (auto collector = std::dynamic_pointer_cast<AnaMixPackageElement>(element)) {
      auto records = collector->getPkgElements();
      all.insert(all.end(), records.begin(), records.end());
    }
  }
  return all;
}

// Returns a copy, so callers iterate without holding the lock; the elements themselves are shared,
// not copied.
NSMixPackage::MixMap NSMixPackage::mixMap() const {
  std::lock_guard lock(mutex_);
  return mixMap_;
}

void NSMixPackage::setMixMap(MixMap map) {
  std::lock_guard lock(mutex_);
  mixMap_ = std::move(map);
}
