#pragma once
// SNSCoreData: the app's one object-store stack (model, store, context) on a per-couple store
// file in Documents, switched at run time when the account or its partner becomes known. The
// model of a name is put together from the entities that the features register for it. Main
// thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/data/FetchRequest.h"
#include "platform/data/ManagedObject.h"
#include "platform/data/ManagedObjectContext.h"
#include "platform/data/ManagedObjectModel.h"
#include "platform/data/PersistentStore.h"
#include "platform/ui/AlertView.h"

class SNSCoreData : public platform::AlertViewDelegate, public std::enable_shared_from_this<SNSCoreData> {
 public:
  using ModelBuilder = std::function<void(platform::ManagedObjectModel&)>;
  using ExitHandler = std::function<void()>;

  // The model the app uses, and the store file names of a couple and of an account alone.
  static constexpr const char* kAppModelName = "Twynhome";
  static constexpr const char* kFilePrefix = "Twynhome_";
  static constexpr const char* kFileExtension = ".sqlite";
  // The partner of an unpaired user.
  static constexpr const char* kNoPartner = "(null)";
  // Account numbers are decimal texts of at most this many digits.
  static constexpr size_t kMaxUinDigits = 20;
  static constexpr const char* kNoFileNameMessage = "ERROR: please set [SNSCoreData databaseFileName]";
  static constexpr const char* kMismatchTitle = "错误";
  static constexpr const char* kMismatchMessage = "CoreData 数据模型不匹配，需要卸载应用后重新安装。";
  static constexpr const char* kMismatchButton = "退出应用";
  // Posted (no object) when the store is about to be switched to another file, before
  // the old one is saved and dropped: whoever holds objects of the old store lets go of them.
  static constexpr const char* kWillSwitchStoreNotification = "SNSCoreDataWillSwitchStoreNotification";

  // The model name used by the next model load.
  static void setDataModelName(const std::string& name);
  static std::string dataModelName();
  // Adds entities to the model of that name (each feature registers its own); a model without
  // builders cannot be loaded.
  static void registerModelBuilder(const std::string& modelName, ModelBuilder builder);

  static std::shared_ptr<SNSCoreData> sharedCoreData();
  static void resetForTesting();

  // "Twynhome_<uin>.sqlite" for the account alone, "Twynhome_<uin>_<partner>.sqlite" for the
  // couple, with "(null)" for the partner of an unpaired user. Nothing when a number is not a
  // decimal text (digits only, at most kMaxUinDigits).
  static std::optional<std::string> fileNameForAccount(const std::string& uin);
  static std::optional<std::string> fileNameForCouple(const std::string& uin,
                                                      const std::optional<std::string>& partnerUin);
  // True for a name of one of the two shapes above.
  static bool isValidFileName(const std::string& name);

  // Switches the store: when the name differs from the current one, saves, drops context, store
  // and model, and keeps the name (the next use opens the new file); when another store was in
  // use, kWillSwitchStoreNotification goes first. A name that is not a store
  // name of an account or couple is refused (logged) and nothing changes; false then.
  bool setSQLiteFileName(const std::string& name);
  const std::optional<std::string>& databaseFileName() const { return fileName_; }

  // The context, built on first use; nothing without a file name or when the store cannot be opened.
  std::shared_ptr<platform::ManagedObjectContext> context();
  std::shared_ptr<platform::PersistentStore> persistentStore();
  std::shared_ptr<const platform::ManagedObjectModel> managedObjectModel();

  // Nothing on error or without a context.
  std::optional<platform::ManagedObjectContext::Objects> objectsWithFetchRequest(const platform::FetchRequest& request);
  std::shared_ptr<platform::ManagedObject> objectWithEntityName(const std::string& entityName);
  void deleteObject(const std::shared_ptr<platform::ManagedObject>& object);
  // Saves the context if one is built: false when there is none or the save failed (the changes
  // stay in the context for a later save).
  bool save();
  static std::string applicationDocumentsDirectory();

  // What pressing the button of the model-mismatch alert does (default: the application stops
  // and the process exits normally).
  static void setExitHandler(ExitHandler handler);
  // The alert shown when the store cannot be opened (nothing otherwise).
  std::shared_ptr<platform::AlertView> mismatchAlert() const { return alert_; }

  void alertViewClickedButtonAtIndex(platform::AlertView& alert, int64_t buttonIndex) override;

  SNSCoreData() = default;

 private:
  void dropStack();
  std::shared_ptr<platform::PersistentStore> coordinator();

  std::optional<std::string> fileName_;
  std::shared_ptr<const platform::ManagedObjectModel> model_;
  std::shared_ptr<platform::PersistentStore> store_;
  bool storeFailed_ = false;  // the store of this name could not be opened; not retried
  std::shared_ptr<platform::ManagedObjectContext> context_;
  std::shared_ptr<platform::AlertView> alert_;
};
