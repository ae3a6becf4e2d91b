/*
 * Builds a pure item by handing the message alone to the KSLogItem constructor.
 */
#include "KynSDK/KSLogger/KSPureLogItem.h"

KSPureLogItem::KSPureLogItem(std::string_view msg) : KSLogItem(msg) {}
