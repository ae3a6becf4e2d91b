#pragma once
// THRecordImageEditService: deletes one picture of a love record. A picture of a record the
// server has is deleted from the shared album ("twyn_photo_pic_del") and stays in the record as a
// 320 x 480 placeholder (no URL, marked invalid); a picture of a record still unsent leaves the
// record without a request. A tip shows while a delete is under way; the viewer that showed the
// picture is told on success (it is not kept alive by the delete). ifHaveDeleteRecord tells the
// screens that a record picture was deleted and not yet noticed. Main thread only.

#include <memory>

#include "app/loverecords/model/THRecordImageInfoData.h"

class SLTipView;

// The picture viewer a delete reports to.
class THRecordImageDeleteViewer {
 public:
  virtual ~THRecordImageDeleteViewer() = default;
  virtual void handleDeleteSuccess() = 0;
};

class THRecordImageEditService {
 public:
  static constexpr const char* kDeletingText = "正在删除";
  static constexpr const char* kDeleteFailedText = "删除失败";
  static constexpr int32_t kPlaceholderWidth = 320;
  static constexpr int32_t kPlaceholderHeight = 480;

  static std::shared_ptr<THRecordImageEditService> sharedService();
  static void resetForTesting();

  void deleteShowImageWithImageData(const std::shared_ptr<THRecordImageInfoData>& image,
                                    const std::weak_ptr<THRecordImageDeleteViewer>& viewer);

  bool ifHaveDeleteRecord() const { return ifHaveDeleteRecord_; }
  void setIfHaveDeleteRecord(bool v) { ifHaveDeleteRecord_ = v; }

 private:
  bool ifHaveDeleteRecord_ = false;
};
