/*
 * Reports the attachment's kind, or kTHAttachmentNone when the message has no attachment.
 */
#include "app/chat/model/THMessage.h"

#include "app/chat/model/THMessageAttachment.h"

int32_t THMessage::attachmentType() const {
  auto a = attachment();
  return a ? a->type() : kTHAttachmentNone;
}
