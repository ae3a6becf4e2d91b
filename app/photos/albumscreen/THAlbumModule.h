#pragma once
// The album screens join the app: the previewer and the portrait-suit screen under their navigator
// class names, and the shared album screen under the class name the love-record timeline makes it by,
// plainly and with the timeline as its argument (its add delegate).

class THAlbumModule {
 public:
  static void install();
};
