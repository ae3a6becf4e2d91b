// The mock models and their parser.

#include "SNSLib/Request/Plugin/SNSModelParserUtil.h"
#include "SNSLib/Request/Plugin/SNSMockResponse.h"
#include "SNSLib/Request/Plugin/SNSRequestMockModel.h"
#include "SNSLib/Service/SNSConvertUtil.h"

// A response for the fallback condition "normal", with empty success and error texts.
std::shared_ptr<SNSMockResponse> SNSMockResponse::freshNormalResponse() {
  auto r = std::make_shared<SNSMockResponse>();
  r->condition = "normal";
  return r;
}

// A placeholder model with the text "new url" and one "normal" response, so a lookup has a
// fallback when no parameter condition matches.
std::shared_ptr<SNSRequestMockModel> SNSRequestMockModel::freshModel() {
  auto m = std::make_shared<SNSRequestMockModel>();
  m->url = "new url";
  m->responses.push_back(SNSMockResponse::freshNormalResponse());
  return m;
}

void SNSRequestMockModel::addCondition(const std::shared_ptr<SNSMockResponse>& condition,
                                       const std::shared_ptr<SNSMockResponse>& /*response*/) {
  // A null condition is ignored, and nothing stops the same response from being appended twice.
  if (condition) responses.push_back(condition);
}

// Reads one URL's entry. The URL is not part of the dictionary, so the caller sets model->url.
// Returns null only when dict is not a dictionary.
std::shared_ptr<SNSRequestMockModel> SNSModelParserUtil::modelFromDict(const platform::Value& dict) {
  if (!dict.isDictionary()) return nullptr;
  auto model = std::make_shared<SNSRequestMockModel>();
  const platform::Value& responses = dict["responses"];
  // Each key under "responses" is a condition, and its value holds the "success" and "error"
  // texts. A missing text becomes an empty string, and a non-dictionary "responses" adds no
  // responses.
  if (responses.isDictionary()) {
    for (const auto& [condition, texts] : responses.dictionary()) {
      auto r = std::make_shared<SNSMockResponse>();
      r->condition = SNSConvertUtil::stringFromValue(condition, "");
      r->successResponse = SNSConvertUtil::stringFromValue(texts["success"], "");
      r->errorResponse = SNSConvertUtil::stringFromValue(texts["error"], "");
      model->responses.push_back(r);
    }
  }
  // Defaults apply when a key is absent: expectSuccess and enable are true, and delay is 1.0. Note
  // that the stored key is "expectedSuccess".
  model->expectSuccess = SNSConvertUtil::boolFromValue(dict["expectedSuccess"], true);
  model->enable = SNSConvertUtil::boolFromValue(dict["enable"], true);
  model->delay = SNSConvertUtil::doubleFromValue(dict["delay"], 1.0);
  return model;
}

// The reverse of modelFromDict, with the same keys. url is not written, and "responses" is left
// out when the model has none.
platform::Value SNSModelParserUtil::dictDataFromMockModel(const SNSRequestMockModel& model) {
  platform::Value dict = platform::Value::emptyDictionary();
  dict.set("delay", model.delay);
  dict.set("expectedSuccess", model.expectSuccess);
  dict.set("enable", model.enable);
  if (!model.responses.empty()) {
    platform::Value responses = platform::Value::emptyDictionary();
    for (const auto& r : model.responses) {
      platform::Value texts = platform::Value::emptyDictionary();
      texts.set("success", r->successResponse);
      texts.set("error", r->errorResponse);
      responses.set(r->condition, texts);
    }
    dict.set("responses", responses);
  }
  return dict;
}
