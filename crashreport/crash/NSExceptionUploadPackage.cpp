/*
 * Gathers crash records for the upload body and writes them. addPkgElements keeps only the
 * NSExpUpload entries, and getPkgElements hands them back as generic records. setDataToBuffer
 * builds the wire list through createUVOModel and writes it at tag 0.
 */
#include "crashreport/crash/NSExceptionUploadPackage.h"

#include "platform/foundation/Log.h"

void NSExceptionUploadPackage::addPkgElements(const std::vector<std::shared_ptr<AnalyticsPersistObject>>& records) {
  // An empty input returns before list is touched. An input that holds no crash records still
  // replaces list with an empty vector.
  if (records.empty()) return;
  std::vector<std::shared_ptr<NSExpUpload>> kept;
  for (const auto& record : records)
    if (auto crash = std::dynamic_pointer_cast<NSExpUpload>(record)) kept.push_back(crash);
  list = std::move(kept);
}

std::vector<std::shared_ptr<AnalyticsPersistObject>> NSExceptionUploadPackage::getPkgElements() const {
  // Before any records were added, list is absent and this gives an empty vector.
  if (!list) return {};
  return {list->begin(), list->end()};
}

void NSExceptionUploadPackage::createUVOModel(exceptionupload::ExceptionUploadPackage& model) const {
  if (!list) return;
  for (const auto& record : *list) {
    exceptionupload::ExceptionUpload wire;
    record->createUVOModel(wire);
    model.push_back(std::move(wire));
  }
}

void NSExceptionUploadPackage::setDataToBuffer(analyticstarn::OutputStream* out) {
  // A null stream is logged and nothing is written.
  if (!out) {
    TWYN_LOG_ERROR("ERROR: NSExceptionUploadPackage setDataToBuffer meet nil bout");
    return;
  }
  exceptionupload::ExceptionUploadPackage model;
  createUVOModel(model);
  out->write(model, 0);
}
