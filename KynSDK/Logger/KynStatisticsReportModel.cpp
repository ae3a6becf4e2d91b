/*
 * Renders a statistics record as text: each field becomes a "name : value" line, absent strings
 * print as "(null)", and description() puts the record's address in a header above those lines.
 */
#include "KynSDK/Logger/KynStatisticsReportModel.h"

#include <fmt/format.h>

namespace {
std::string text(const std::optional<std::string>& v) {
  return v.value_or("(null)");
}
}  // namespace

std::string KynStatisticsReportModel::propertiesDescription() const {
  // Each line goes in front of the ones before it.
  std::string out;
  // Prepending makes the last add the first line, so the text begins with "detail" and ends with
  // "commandid"; reordering the calls reverses the output order too.
  auto add = [&](std::string line) { out = std::move(line) + out; };
  add(fmt::format("commandid : {}\n", text(commandid)));
  add(fmt::format("apn : {}\n", text(apn)));
  add(fmt::format("resultcode : {}\n", resultcode));
  add(fmt::format("stime : {}\n", stime));
  add(fmt::format("touin : {}\n", touin));
  add(fmt::format("tmcost : {}\n", tmcost));
  add(fmt::format("reqsize : {}\n", reqsize));
  add(fmt::format("rspsize : {}\n", rspsize));
  add(fmt::format("frequency : {}\n", frequency));
  add(fmt::format("sdkversion : {}\n", text(sdkversion)));
  add(fmt::format("seq : {}\n", text(seq)));
  add(fmt::format("serverip : {}\n", text(serverip)));
  add(fmt::format("port : {}\n", port));
  add(fmt::format("detail : {}\n", text(detail)));
  return out;
}

std::string KynStatisticsReportModel::description() const {
  return fmt::format("<KynStatisticsReportModel: {}>\n{}", static_cast<const void*>(this), propertiesDescription());
}
