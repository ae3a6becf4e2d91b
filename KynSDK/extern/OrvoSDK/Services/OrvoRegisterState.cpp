#include "KynSDK/extern/OrvoSDK/Services/OrvoRegisterState.h"

#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"

OrvoRegisterState& OrvoRegisterState::shared() {
  static OrvoRegisterState state;
  return state;
}

void OrvoRegisterState::resetForTesting() {
  shared() = OrvoRegisterState{};
}

int32_t OrvoRegisterState::send(const std::shared_ptr<RegisterCmd>& record, int32_t previousStep) {
  auto previous = regNowCmd;
  regNowCmd = record;
  platform::Data buffer;
  buffer.reserve(kBufferCapacity);
  int32_t result = OrvoTranSdk::kNoData;
  if (record->encode(buffer) == 0) {
    result = regTranSdk ? regTranSdk->sendToOrvoTran(0u, kRole, buffer) : OrvoTranSdk::kNoData;
  } else {
    ORVO_LOG(2, "Register request cannot be encoded");
  }
  if (result != OrvoTranSdk::kSent) {
    ORVO_LOG(2, "Register request not sent: {}", result);
    regNowCmd = std::move(previous);
    regStep = previousStep;
  }
  return result;
}

void OrvoRegisterState::reset() {
  regConfirmedAccount.clear();
  regSmsCode.reset();
  regNowCmd.reset();
  regPhoneNo.reset();
  regType = 0;
  regStep = 0;
  if (regTranSdk) regTranSdk->resetTranProcess();
}
