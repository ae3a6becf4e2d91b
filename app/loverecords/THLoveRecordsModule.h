#pragma once
// THLoveRecordsModule: installs the love records into the app: the four entities in the app's
// model and the love-record push handler under its class name.

class THLoveRecordsModule {
 public:
  static void install();
};
