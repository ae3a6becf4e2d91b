/*
 * Checks the share value objects. Requests, responses and media messages start empty, zero or
 * null. A message holds one media object, which casts back only to its own type. A thumbnail image
 * is stored as JPEG bytes that decode again to the same width, and setting a null image leaves
 * those stored bytes unchanged.
 */
#include <gtest/gtest.h>

#include "platform/graphics/Image.h"
#include "share/PYImageObject.h"
#include "share/PYMediaMessage.h"
#include "share/PYWebpageObject.h"
#include "share/SendAuthResp.h"
#include "share/SendMessageToPYReq.h"

TEST(ShareValueObjects, DefaultsOfRequestsAndResponses) {
  SendMessageToPYReq req;
  EXPECT_FALSE(req.bText());
  EXPECT_EQ(req.scene(), 0);
  EXPECT_TRUE(req.text().empty());
  EXPECT_EQ(req.message(), nullptr);
  EXPECT_EQ(req.type(), 0);
  EXPECT_TRUE(req.openID().empty());

  SendAuthResp resp;
  EXPECT_EQ(resp.errCode(), 0);
  EXPECT_TRUE(resp.errStr().empty());
  EXPECT_TRUE(resp.code().empty());

  auto message = PYMediaMessage::message();
  EXPECT_TRUE(message->title().empty());
  EXPECT_TRUE(message->thumbData().empty());
  EXPECT_EQ(message->mediaObject(), nullptr);
  auto page = PYWebpageObject::object();
  page->setWebpageUrl("https://twyn.example.com/card/1");
  message->setMediaObject(page);
  EXPECT_EQ(std::dynamic_pointer_cast<PYWebpageObject>(message->mediaObject())->webpageUrl(),
            "https://twyn.example.com/card/1");
  // The stored object is a webpage, so casting it to the image type gives null.
  EXPECT_EQ(std::dynamic_pointer_cast<PYImageObject>(message->mediaObject()), nullptr);
}

TEST(ShareValueObjects, ThumbImageIsJpegAndANullImageKeepsTheOldOne) {
  // 8 by 6 pixels at 4 bytes each, all 0xFF: a 192-byte buffer.
  platform::Data pixels(8 * 6 * 4, 0xFF);
  auto image = platform::Image::imageWithPixels(8, 6, pixels);
  ASSERT_NE(image, nullptr);

  auto message = PYMediaMessage::message();
  message->setThumbImage(image);
  const platform::Data thumb = message->thumbData();
  ASSERT_GE(thumb.size(), 3u);
  EXPECT_EQ(thumb[0], 0xFF);  // JPEG start of image
  EXPECT_EQ(thumb[1], 0xD8);
  auto decoded = platform::Image::imageWithData(thumb);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(decoded->pixelWidth(), 8);

  // A null image after a real one must leave the earlier JPEG bytes in place, compared byte for
  // byte.
  message->setThumbImage(nullptr);
  EXPECT_EQ(message->thumbData(), thumb);
}
