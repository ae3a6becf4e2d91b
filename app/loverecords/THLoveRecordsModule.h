#pragma once
// THLoveRecordsModule: installs the love records into the app: the four entities in the app's
// model, the love-record push handler, and the timeline, compose and record detail screens under
// their class names.

class THLoveRecordsModule {
 public:
  static void install();
};
