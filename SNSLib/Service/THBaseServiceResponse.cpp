/*
 * Fills a reply from a parsed answer. A JSON object with a numeric "code" sets the code and keeps
 * the whole object. Anything else gives -500 with the configured text.
 */
#include "SNSLib/Service/THBaseServiceResponse.h"

#include "SNSLib/Service/SNSErrorCodeUtil.h"

void THBaseServiceResponse::setSourceData(const platform::Value& json) {
  // A top-level value that is not an object is no answer.
  if (!json.isDictionary()) {
    code_ = kNoAnswerCode;
    message_ = SNSErrorCodeUtil::messageWithCode(kNoAnswerCode);
    return;
  }
  sourceData_ = json;
  const platform::Value& code = json["code"];
  if (!code.isNumber()) {
    code_ = kNoAnswerCode;
    message_ = SNSErrorCodeUtil::messageWithCode(kNoAnswerCode);
    return;
  }
  code_ = static_cast<int32_t>(code.int64Value());
  const platform::Value* message = json.find("message");
  if (message && !message->isNull()) {
    // A "message" that is not a string, such as a number, is kept as its description text and not
    // dropped.
    message_ = message->isString() ? message->string() : message->description();
  } else {
    message_ = SNSErrorCodeUtil::messageWithCode(code_);
  }
}
