#pragma once
// The pasteboard store of exchange records. Before iOS 7 the records of every app live in one
// dictionary on the named pasteboard "parley_data" and the payload of the last record on
// "parley_file"; from iOS 7 on the general pasteboard holds the record of one app, payload
// included. Everything is stored under the type "content" as a binary property list. Reading a
// record consumes the pasteboard entry, whichever app it was for.
//
// What is read is bounded: entries larger than a record can be are not parsed (nor consumed), and
// values of the wrong kind count as absent. An empty app id stands for none.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"

namespace platform {
class Pasteboard;
}

class AppCommunicateData;

class AppCommunicate {
 public:
  static constexpr const char* kPasteboardType = "content";
  // The largest entry read as a record: the payload limit and room for the rest of the record.
  static constexpr size_t kMaxRecordSize = 10485760 + 1048576;

  static std::string getDataPasteboardName();
  static std::string getFilePasteboardName();
  // The named pasteboards, made when missing and persistent; null when the platform gives none.
  static std::shared_ptr<platform::Pasteboard> getDataPasteboard();
  static std::shared_ptr<platform::Pasteboard> getFilePasteboard();
  static std::shared_ptr<platform::Pasteboard> getDataPasteboardForiOS7Plus();

  // The all-app dictionary, consumed; null when absent, unreadable or not a dictionary.
  static platform::Value propertyListForAllApp();
  static platform::Value propertyListForAllAppForiOS7Plus();
  // The record dictionary of one app from the all-app dictionary (consuming it); null when none.
  static platform::Value propertyListForAppID(const std::string& appId);
  static platform::Value propertyListForAppIDForiOS7Plus(const std::string& appId);
  // Writes a record dictionary for an app; NO for a missing argument or when writing fails.
  static bool setPropertyList(const platform::Value& record, const std::string& appId);
  static bool setPropertyListForiOS7Plus(const platform::Value& record, const std::string& appId);

  // The payload on "parley_file" (empty data when there is none); NO only for no app id.
  static bool setFileData(const platform::Data& data, const std::string& appId);
  // The payload on "parley_file" (empty when there is none), replaced with empty data; absent,
  // and left alone, when it is larger than a payload can be.
  static std::optional<platform::Data> fileDataForAppID(const std::string& appId);

  // Stores a record the way the system version asks for.
  static bool setAppCommunicateData(const std::shared_ptr<AppCommunicateData>& data, const std::string& appId);
  static bool setAppCommunicateDataForiOS7Plus(const std::shared_ptr<AppCommunicateData>& data,
                                               const std::string& appId);
  // Reads (and so consumes) the record of an app the way the system version asks for.
  static std::shared_ptr<AppCommunicateData> appCommunicateDataForAppID(const std::string& appId);
  static std::shared_ptr<AppCommunicateData> appCommunicateDataForAppIDForiOS7Plus(const std::string& appId);

 private:
  static bool setAppCommunicateDataBeforeiOS7(const std::shared_ptr<AppCommunicateData>& data,
                                              const std::string& appId);
  static std::shared_ptr<AppCommunicateData> appCommunicateDataForAppIDBeforeiOS7(const std::string& appId);
};
