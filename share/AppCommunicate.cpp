/*
 * Moves exchange records between apps through pasteboards, with each public entry point choosing
 * the pre-iOS 7 or iOS 7 path through ParleyApiUtil::isiOS7plus. Every read goes through
 * consumeDictionary, so a read is one-shot and a second read finds nothing. The pre-iOS 7 write
 * reads the shared dictionary and writes it back with one entry replaced. The iOS 7 write replaces
 * the whole general pasteboard entry.
 */
#include "share/AppCommunicate.h"

#include "platform/foundation/Pasteboard.h"
#include "share/AppCommunicateData.h"
#include "share/ParleyApiUtil.h"

using platform::Data;
using platform::Pasteboard;
using platform::Value;

namespace {

// A null board passes through unchanged, so every caller checks for it before use.
std::shared_ptr<Pasteboard> persistentBoard(const std::string& name) {
  auto board = Pasteboard::pasteboardWithName(name, true);
  if (board) board->setPersistent(true);
  return board;
}

// The dictionary on a board, consumed when the entry parses as a property list.
Value consumeDictionary(const std::shared_ptr<Pasteboard>& board) {
  if (!board) return Value();
  auto bytes = board->dataForPasteboardType(AppCommunicate::kPasteboardType);
  if (!bytes) return Value();
  // The size bound goes to the parser, so an oversized entry gives no property list and is left on
  // the board.
  auto plist = ParleyApiUtil::propertyListFromData(*bytes, AppCommunicate::kMaxRecordSize);
  if (!plist) return Value();
  // Clearing happens for any list that parses, even one that is not a dictionary and so reads as
  // null.
  board->setDataForPasteboardType(Data{}, AppCommunicate::kPasteboardType);
  return plist->isDictionary() ? *plist : Value();
}

// An entry counts only if it is itself a dictionary, so a string stored under the id reads as
// null.
Value entryFor(const Value& all, const std::string& appId) {
  const Value* entry = all.find(appId);
  return entry && entry->isDictionary() ? *entry : Value();
}

}  // namespace

std::string AppCommunicate::getDataPasteboardName() {
  return "parley_data";
}
std::string AppCommunicate::getFilePasteboardName() {
  return "parley_file";
}
std::shared_ptr<Pasteboard> AppCommunicate::getDataPasteboard() {
  return persistentBoard(getDataPasteboardName());
}
std::shared_ptr<Pasteboard> AppCommunicate::getFilePasteboard() {
  return persistentBoard(getFilePasteboardName());
}
std::shared_ptr<Pasteboard> AppCommunicate::getDataPasteboardForiOS7Plus() {
  return Pasteboard::generalPasteboard();
}

Value AppCommunicate::propertyListForAllApp() {
  return consumeDictionary(getDataPasteboard());
}
Value AppCommunicate::propertyListForAllAppForiOS7Plus() {
  return consumeDictionary(getDataPasteboardForiOS7Plus());
}

Value AppCommunicate::propertyListForAppID(const std::string& appId) {
  // An empty id returns before the board is read, so nothing is consumed.
  if (appId.empty()) return Value();
  return entryFor(propertyListForAllApp(), appId);
}

Value AppCommunicate::propertyListForAppIDForiOS7Plus(const std::string& appId) {
  if (appId.empty()) return Value();
  return entryFor(propertyListForAllAppForiOS7Plus(), appId);
}

bool AppCommunicate::setPropertyList(const Value& record, const std::string& appId) {
  if (!record.isDictionary() || appId.empty()) return false;
  auto board = getDataPasteboard();
  if (!board) return false;
  // The read consumes the shared dictionary, and the write below puts it back with this app's
  // record added or replaced, so other apps' entries survive. A missing or unreadable dictionary
  // starts a fresh one.
  Value all = propertyListForAllApp();
  if (!all.isDictionary()) all = Value::emptyDictionary();
  all.set(appId, record);
  auto bytes = ParleyApiUtil::dataFromPropertyList(all);
  if (!bytes) return false;
  board->setDataForPasteboardType(std::move(*bytes), kPasteboardType);
  return true;
}

bool AppCommunicate::setPropertyListForiOS7Plus(const Value& record, const std::string& appId) {
  if (!record.isDictionary() || appId.empty()) return false;
  auto board = getDataPasteboardForiOS7Plus();
  if (!board) return false;
  // Starting from an empty dictionary leaves this app's record alone on the general pasteboard.
  Value all = Value::emptyDictionary();
  all.set(appId, record);
  auto bytes = ParleyApiUtil::dataFromPropertyList(all);
  if (!bytes) return false;
  board->setDataForPasteboardType(std::move(*bytes), kPasteboardType);
  return true;
}

bool AppCommunicate::setFileData(const Data& data, const std::string& appId) {
  if (appId.empty()) return false;
  auto board = getFilePasteboard();
  if (!board) return false;
  // The app id is only checked for being empty, because the board holds one payload and not one
  // per app.
  board->setDataForPasteboardType(data, kPasteboardType);
  return true;
}

std::optional<Data> AppCommunicate::fileDataForAppID(const std::string& appId) {
  (void)appId;  // the payload board holds the payload of the last record, whoever wrote it
  auto board = getFilePasteboard();
  // A missing board and a missing entry both read as empty data, the same as an empty payload.
  if (!board) return Data{};
  auto bytes = board->dataForPasteboardType(kPasteboardType);
  if (!bytes) return Data{};
  if (bytes->size() > AppCommunicateData::kMaxFileDataSize) return std::nullopt;
  board->setDataForPasteboardType(Data{}, kPasteboardType);
  return bytes;
}

bool AppCommunicate::setAppCommunicateData(const std::shared_ptr<AppCommunicateData>& data, const std::string& appId) {
  if (ParleyApiUtil::isiOS7plus()) return setAppCommunicateDataForiOS7Plus(data, appId);
  return setAppCommunicateDataBeforeiOS7(data, appId);
}

bool AppCommunicate::setAppCommunicateDataForiOS7Plus(const std::shared_ptr<AppCommunicateData>& data,
                                                      const std::string& appId) {
  if (!data || appId.empty()) return false;
  return setPropertyListForiOS7Plus(data->propertList(), appId);
}

bool AppCommunicate::setAppCommunicateDataBeforeiOS7(const std::shared_ptr<AppCommunicateData>& data,
                                                     const std::string& appId) {
  if (!data || appId.empty()) return false;
  // The record is written before the payload, and a failed record write skips the payload.
  if (!setPropertyList(data->propertList(), appId)) return false;
  return setFileData(data->fileData(), appId);
}

std::shared_ptr<AppCommunicateData> AppCommunicate::appCommunicateDataForAppID(const std::string& appId) {
  if (ParleyApiUtil::isiOS7plus()) return appCommunicateDataForAppIDForiOS7Plus(appId);
  return appCommunicateDataForAppIDBeforeiOS7(appId);
}

std::shared_ptr<AppCommunicateData> AppCommunicate::appCommunicateDataForAppIDForiOS7Plus(const std::string& appId) {
  Value entry = propertyListForAppIDForiOS7Plus(appId);
  if (entry.isNull()) return nullptr;
  auto data = std::make_shared<AppCommunicateData>(entry);
  // On this path the payload travels inside the record under "fileData". A missing value or one of
  // another kind leaves it empty.
  const Value* file = entry.find("fileData");
  if (file && file->isData()) data->setFileData(file->data());
  return data;
}

std::shared_ptr<AppCommunicateData> AppCommunicate::appCommunicateDataForAppIDBeforeiOS7(const std::string& appId) {
  Value entry = propertyListForAppID(appId);
  if (entry.isNull()) return nullptr;
  auto data = std::make_shared<AppCommunicateData>(entry);
  // The record has already been consumed here, so an oversized payload makes the result null after
  // the record is gone from the board.
  auto file = fileDataForAppID(appId);
  if (!file) return nullptr;
  data->setFileData(std::move(*file));
  return data;
}
