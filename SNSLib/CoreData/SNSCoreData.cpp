/*
 * Keeps one object-store stack per store file. A process-wide registry holds the shared instance,
 * the model name, the entity builders for each model name and the handler for the mismatch alert.
 * Model, store and context are built lazily in that order: context asks coordinator, and
 * coordinator asks managedObjectModel. Each is cached until setSQLiteFileName drops all three.
 * Store file names are checked against the account and couple shapes before they are accepted.
 * When a store cannot be opened an alert is shown, and its button ends the app through the exit
 * handler or an orderly exit.
 */
#include "SNSLib/CoreData/SNSCoreData.h"

#include <cstdlib>
#include <filesystem>
#include <map>

#include "SNSLib/Foundation/SLConsole.h"
#include "platform/data/UndoManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Sandbox.h"
#include "platform/ui/Application.h"

namespace {

// Static state shared by all the static members; resetForTesting clears every field.
struct Registry {
  std::string modelName;
  std::map<std::string, std::vector<SNSCoreData::ModelBuilder>> builders;
  std::shared_ptr<SNSCoreData> shared;
  SNSCoreData::ExitHandler exitHandler;
};

Registry& registry() {
  static Registry r;
  return r;
}

bool isDecimalUin(const std::string& text) {
  // Length is checked first: an empty text, or one of more than 20 characters, fails before any
  // character is looked at. Only ASCII digits pass, so signs and spaces are refused.
  if (text.empty() || text.size() > SNSCoreData::kMaxUinDigits) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

void exitInOrder() {
  // The application is asked to terminate before the process exits with a success status.
  platform::Application::sharedApplication()->terminate();
  std::exit(EXIT_SUCCESS);
}

}  // namespace

void SNSCoreData::setDataModelName(const std::string& name) {
  registry().modelName = name;
}
std::string SNSCoreData::dataModelName() {
  return registry().modelName;
}

void SNSCoreData::registerModelBuilder(const std::string& modelName, ModelBuilder builder) {
  // Builders accumulate in registration order under their model name; registering the same builder
  // twice adds it twice.
  registry().builders[modelName].push_back(std::move(builder));
}

std::shared_ptr<SNSCoreData> SNSCoreData::sharedCoreData() {
  auto& r = registry();
  // Made on first request and reused until resetForTesting drops it.
  if (!r.shared) r.shared = std::make_shared<SNSCoreData>();
  return r.shared;
}

void SNSCoreData::resetForTesting() {
  auto& r = registry();
  r.shared.reset();
  r.modelName.clear();
  r.builders.clear();
  r.exitHandler = nullptr;
}

void SNSCoreData::setExitHandler(ExitHandler handler) {
  registry().exitHandler = std::move(handler);
}

std::optional<std::string> SNSCoreData::fileNameForAccount(const std::string& uin) {
  if (!isDecimalUin(uin)) return std::nullopt;
  return std::string(kFilePrefix) + uin + kFileExtension;
}

std::optional<std::string> SNSCoreData::fileNameForCouple(const std::string& uin,
                                                          const std::optional<std::string>& partnerUin) {
  if (!isDecimalUin(uin)) return std::nullopt;
  // A missing partner becomes "(null)": for uin 123 with no partner the result is
  // Twynhome_123_(null).sqlite.
  std::string partner = partnerUin ? *partnerUin : kNoPartner;
  if (partner != kNoPartner && !isDecimalUin(partner)) return std::nullopt;
  return std::string(kFilePrefix) + uin + "_" + partner + kFileExtension;
}

bool SNSCoreData::isValidFileName(const std::string& name) {
  const std::string prefix = kFilePrefix, extension = kFileExtension;
  // The name must be strictly longer than prefix plus extension, so Twynhome_.sqlite, whose key is
  // empty, fails here.
  if (name.size() <= prefix.size() + extension.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - extension.size(), extension.size(), extension) != 0) {
    return false;
  }
  std::string key = name.substr(prefix.size(), name.size() - prefix.size() - extension.size());
  size_t sep = key.find('_');
  // A key without an underscore is the name of an account alone.
  if (sep == std::string::npos) return isDecimalUin(key);
  std::string partner = key.substr(sep + 1);
  // Only the first underscore splits the key. For Twynhome_12_34.sqlite the key 12_34 passes,
  // while a key of 12_3_4 leaves the partner 3_4, which is not decimal, so it fails.
  return isDecimalUin(key.substr(0, sep)) && (partner == kNoPartner || isDecimalUin(partner));
}

bool SNSCoreData::setSQLiteFileName(const std::string& name) {
  if (!isValidFileName(name)) {
    // At most 64 characters of the refused name are logged, written escaped by the debug format.
    SLConsole::sllog("ERROR: refused store file name {:?}", name.substr(0, 64));
    return false;
  }
  // Setting the same name again changes nothing and keeps the open stack.
  if (fileName_ && *fileName_ == name) return true;
  if (fileName_) {
    // No notification is posted for the first name, since no earlier store was in use.
    platform::NotificationCenter::defaultCenter().postNotificationName(kWillSwitchStoreNotification, platform::Value());
  }
  // The old context is saved before it is dropped, so its pending changes reach the old file.
  save();
  dropStack();
  fileName_ = name;
  return true;
}

void SNSCoreData::dropStack() {
  context_.reset();
  store_.reset();
  model_.reset();
  // Clearing the failure flag lets the next file be tried afresh.
  storeFailed_ = false;
}

std::shared_ptr<const platform::ManagedObjectModel> SNSCoreData::managedObjectModel() {
  if (model_) return model_;
  auto& r = registry();
  auto found = r.builders.find(r.modelName);
  // A model name with no builders cannot produce a model; nothing is cached, so each later call
  // logs again.
  if (found == r.builders.end() || found->second.empty()) {
    SLConsole::sllog("ERROR: no data model named {:?}", r.modelName);
    return nullptr;
  }
  auto model = std::make_shared<platform::ManagedObjectModel>();
  // Every registered builder adds its entities to one fresh model, and the model is validated as a
  // whole afterwards.
  for (const auto& build : found->second) build(*model);
  platform::DataError error;
  if (!model->validate(&error)) {
    SLConsole::sllog("ERROR: data model {:?} is not valid: {}", r.modelName, error.message);
    return nullptr;
  }
  model_ = std::move(model);
  return model_;
}

std::shared_ptr<platform::PersistentStore> SNSCoreData::coordinator() {
  if (store_) return store_;
  // Without a file name nothing is opened or flagged, and each call logs the message again.
  if (!fileName_) {
    SLConsole::log(kNoFileNameMessage);
    return nullptr;
  }
  // After one failure for this file, later calls return nothing without trying again or showing a
  // second alert.
  if (storeFailed_) return nullptr;
  auto model = managedObjectModel();
  if (!model) return nullptr;
  platform::PersistentStoreOptions options;
  // The store is opened with automatic migration requested; any open failure leads to the alert
  // below.
  options.migrateAutomatically = true;
  platform::DataError error;
  auto path = std::filesystem::path(applicationDocumentsDirectory()) / *fileName_;
  store_ = platform::PersistentStore::open(path, model, options, &error);
  if (!store_) {
    storeFailed_ = true;
    TWYN_LOG_ERROR("Unresolved error {}, {}", static_cast<int>(error.code), error.message);
    // The alert is kept in alert_ so it stays alive while shown, and it reports back to this
    // object through a weak reference.
    alert_ = std::make_shared<platform::AlertView>(kMismatchTitle, kMismatchMessage, weak_from_this(),
                                                   std::optional<std::string>(kMismatchButton));
    alert_->show();
  }
  return store_;
}

std::shared_ptr<platform::PersistentStore> SNSCoreData::persistentStore() {
  return coordinator();
}

std::shared_ptr<platform::ManagedObjectContext> SNSCoreData::context() {
  if (context_) return context_;
  auto store = coordinator();
  if (!store) return nullptr;
  platform::DataError error;
  // A context is made only on top of an opened store; on failure context_ stays empty, and the
  // next call tries again.
  context_ = platform::ManagedObjectContext::create(store, &error);
  if (!context_) {
    SLConsole::sllog("ERROR: cannot open a context on the store: {}", error.message);
    return nullptr;
  }
  // An undo manager that records nothing: changes cost no undo bookkeeping.
  auto undo = std::make_shared<platform::UndoManager>();
  undo->disableUndoRegistration();
  context_->setUndoManager(undo);
  return context_;
}

std::optional<platform::ManagedObjectContext::Objects> SNSCoreData::objectsWithFetchRequest(
    const platform::FetchRequest& request) {
  auto ctx = context();
  if (!ctx) return std::nullopt;
  // No error pointer is passed, so a fetch error here shows only as an empty optional.
  return ctx->executeFetchRequest(request);
}

std::shared_ptr<platform::ManagedObject> SNSCoreData::objectWithEntityName(const std::string& entityName) {
  auto ctx = context();
  if (!ctx) return nullptr;
  return ctx->insertNewObject(entityName);
}

void SNSCoreData::deleteObject(const std::shared_ptr<platform::ManagedObject>& object) {
  auto ctx = context();
  if (ctx && object) ctx->deleteObject(object);
}

bool SNSCoreData::save() {
  // save never builds a stack: with no context yet it reports false.
  if (!context_) return false;
  platform::DataError error;
  return context_->save(&error);
}

std::string SNSCoreData::applicationDocumentsDirectory() {
  return platform::Sandbox::documentsPath();
}

void SNSCoreData::alertViewClickedButtonAtIndex(platform::AlertView& alert, int64_t buttonIndex) {
  (void)alert;
  (void)buttonIndex;
  // Every button index leads here; a registered handler replaces the default exit.
  auto& handler = registry().exitHandler;
  if (handler) {
    handler();
  } else {
    exitInOrder();
  }
}
