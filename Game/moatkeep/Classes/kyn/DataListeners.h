#pragma once
// What a loader or uploader tells its owner; the op names the call that answered.

#include <string>

template <typename T>
class DataLoadListener {
 public:
  virtual ~DataLoadListener() = default;
  virtual void onLoadFinished(const std::string& op, T* data) = 0;
  virtual void onLoadFailed(int code, const std::string& op, T* data, const std::string& message) = 0;
};

template <typename T>
class DataResponseListener {
 public:
  virtual ~DataResponseListener() = default;
  virtual void onResponseFinished(const std::string& op, T* data) = 0;
  virtual void onResponseFailed(int code, const std::string& op, T* data, const std::string& message) = 0;
};
