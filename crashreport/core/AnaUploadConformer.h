#pragma once
// AnaUploadConformer: the app's say before each upload; false cancels the request.

class AnaUploadConformer {
 public:
  virtual ~AnaUploadConformer() = default;
  virtual bool confirmUpload() = 0;
};
