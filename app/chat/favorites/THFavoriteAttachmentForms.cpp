// The picture, voice and big-emoji forms of a favourite's attachment: a favourite's attachment has
// the same address and richval text as a chat attachment and is decoded the same way.

#include "app/chat/favorites/THFavoriteMessageAttachment.h"
#include "app/chat/parser/THEmojiAttachment.h"
#include "app/chat/parser/THImageAttachment.h"
#include "app/chat/parser/THSoundAttachment.h"

THImageAttachment::THImageAttachment(const THFavoriteMessageAttachment& attachment)
    : THImageAttachment(attachment.url(), attachment.paramString()) {}

THSoundAttachment::THSoundAttachment(const THFavoriteMessageAttachment& attachment)
    : THSoundAttachment(attachment.url(), attachment.paramString()) {}

THEmojiAttachment::THEmojiAttachment(const THFavoriteMessageAttachment& attachment)
    : THEmojiAttachment(attachment.url(), attachment.paramString()) {}
