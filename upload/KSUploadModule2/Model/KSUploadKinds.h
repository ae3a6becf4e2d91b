#pragma once
// Every file kind of the SDK.

#include "upload/KSUploadModule2/Model/KSUploadConection.h"
#include "upload/KSUploadModule2/Model/KSUploadPhoto.h"
#include "upload/KSUploadModule2/Model/KSUploadPortait.h"
#include "upload/KSUploadModule2/Model/KSUploadSound.h"
#include "upload/KSUploadModule2/Model/KSUploadUpp.h"
#include "upload/KSUploadModule2/Model/KSUploadVideo.h"
