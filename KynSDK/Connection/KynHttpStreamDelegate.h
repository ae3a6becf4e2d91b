#pragma once
// KynHttpStreamDelegate: the owner of a raw HTTP stream (RawHttpStream), told synchronously on the
// stream's thread about one exchange. Every operation is optional (the default does nothing). The
// delegate may cancel or release the stream from inside any call.

#include <cstdint>

#include "platform/foundation/Data.h"
#include "platform/net/NetError.h"

class RawHttpStream;

class KynHttpStreamDelegate {
 public:
  virtual ~KynHttpStreamDelegate() = default;

  // A reply head with a usable Content-Length has been read (iContentLen and iStatusCode are set).
  virtual void connectiondidReceiveResponse(RawHttpStream& /*stream*/) {}
  // Body bytes, in order, as they arrive.
  virtual void connectionDidReceiveData(RawHttpStream& /*stream*/, const platform::Data& /*data*/) {}
  // The whole body has been handed on; the socket is already closed.
  virtual void connectionDidFinishLoading(RawHttpStream& /*stream*/) {}
  // The exchange failed (code and text in the error's code and domain); the socket is already closed.
  virtual void connectionDidFailWithError(RawHttpStream& /*stream*/, const platform::NetError& /*error*/) {}
  // After every write call: the bytes of this call, written so far, and the whole request's length.
  virtual void connectionDidSendBodyData(RawHttpStream& /*stream*/, int32_t /*bytesWritten*/,
                                         int32_t /*totalBytesWritten*/, int32_t /*totalBytesExpectedToWrite*/) {}
  // The socket has opened; the peer address is known.
  virtual void connectiondidConnected(RawHttpStream& /*stream*/) {}
  // Bytes are waiting, before they are read.
  virtual void connectionbytesAvailable(RawHttpStream& /*stream*/) {}
};
