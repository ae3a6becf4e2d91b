// The emoji store's CGI: the package list and the obtain of one package; see CgiEmoji.h.

#include "devserver/cgi/CgiEmoji.h"

#include <charconv>

#include "devserver/cgi/CgiBackend.h"

namespace {

using platform::Value;

// Each call first uses up one scripted refusal while any remain, whatever the cmd, even an unknown
// one. Only after that does cmd choose between the package list ("0"), one package's items ("1")
// and a bad-request reply.
CgiReply cgiEmojiStoreReply(const CgiRequest& request, CgiCoupleWorld& world) {
  auto& store = world.emojiStore;
  if (store.refusalsNext > 0) {
    --store.refusalsNext;
    return CgiReply::error(store.refusalCode, store.refusalMessage);
  }
  const std::string cmd = request.param("cmd").value_or("");
  if (cmd == "0") {
    Value list = Value::emptyArray();
    // The list items are the prebuilt "suitarr" elements, in the store's order.
    for (const auto& p : store.packages) list.push(p.listing);
    Value fields = Value::emptyDictionary();
    fields.set("suitarr", list);
    return CgiReply::ok(fields);
  }
  if (cmd == "1") {
    const std::string text = request.param("suitid").value_or("");
    int64_t id = 0;
    // The whole text must parse as a decimal int64: "101" gives 101, while "101x" stops at 'x' and
    // is refused.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
      return CgiReply::error(CgiBackend::kCodeBadRequest, "bad suitid");
    const auto* package = store.package(id);
    // An id that parses but matches no package is refused in the same way as a malformed one.
    if (!package) return CgiReply::error(CgiBackend::kCodeBadRequest, "no such package");
    Value items = Value::emptyArray();
    for (const auto& item : package->items) {
      Value entry = Value::emptyDictionary();
      entry.set("id", item.id);
      entry.set("itemtype", item.type);
      entry.set("itemtitle", item.title);
      // The key names follow the item type: a type-2 item is sent as "gif2xurl" and "gif2x", any
      // other as "png2xurl" and "png2x".
      entry.set(item.type == 2 ? "gif2xurl" : "png2xurl", item.url);
      entry.set(item.type == 2 ? "gif2x" : "png2x", item.file);
      items.push(entry);
    }
    Value fields = Value::emptyDictionary();
    fields.set("pkgurl", package->archiveUrl);
    fields.set("itemarr", items);
    return CgiReply::ok(fields);
  }
  return CgiReply::error(CgiBackend::kCodeBadRequest, "unknown cmd");
}

}  // namespace

// Linear search that returns the first package with the id, or nullptr if there is none.
CgiEmojiStore::Package* CgiEmojiStore::package(int64_t id) {
  for (auto& p : packages)
    if (p.id == id) return &p;
  return nullptr;
}

CgiEmojiStore CgiEmojiStore::standard(const std::string& base) {
  struct Listed {
    int64_t id;
    const char* title;
    int32_t type;
    const char* desc;
    const char* archive;
  };
  const Listed listed[] = {
      {101, "萌兔", 1, "一只爱撒娇的小兔子 [em]e100[/em]", "good.zip"},
      {102, "跳跳猫", 2, "会动的小猫", "gif.zip"},
      {103, "出走的熊", 1, "", "traversal.zip"},
      {104, "碎碎念", 1, "这个包坏了", "corrupt.zip"},
      {105, "迷路的狗", 2, "下载地址不存在", "missing.zip"},
  };
  CgiEmojiStore store;
  // n counts 1 to 5 in the order listed and names each package's own pictures. For example, the
  // third package gets icon3.png, tab3.png and tab3_sel.png, while every package shares
  // preview1.png.
  int n = 0;
  for (const auto& l : listed) {
    ++n;
    Package p;
    p.id = l.id;
    p.listing.set("suitid", l.id);
    p.listing.set("title", l.title);
    p.listing.set("totalprice", 0);
    p.listing.set("type", l.type);
    p.listing.set("desc", l.desc);
    p.listing.set("preview0", base + "icon" + std::to_string(n) + ".png");
    p.listing.set("preview1", base + "preview1.png");
    p.listing.set("tabpic2x", base + "tab" + std::to_string(n) + ".png");
    p.listing.set("tabpic2xen", base + "tab" + std::to_string(n) + "_sel.png");
    p.listing.set("addtime", "2014-02-14 10:00:00");
    p.listing.set("begintime", "2014-02-14 00:00:00");
    p.listing.set("endtime", "2020-12-31 23:59:59");
    p.listing.set("itemwidth", 120);
    p.listing.set("itemheight", 120);
    p.archiveUrl = base + l.archive;
    const bool gif = l.type == 2;
    // A GIF package gets four items, g1.gif to g4.gif, and any other gets eight, e1.png to e8.png.
    // Item ids restart at 1 in each package. Each URL is base + "items/<package id>/" + file, for
    // example "items/102/g1.gif".
    const int count = gif ? 4 : 8;
    for (int i = 1; i <= count; ++i) {
      Item item;
      item.id = i;
      item.type = gif ? 2 : 1;
      item.title = "表情" + std::to_string(i);
      item.file = (gif ? "g" : "e") + std::to_string(i) + (gif ? ".gif" : ".png");
      item.url = base + "items/" + std::to_string(l.id) + "/" + item.file;
      p.items.push_back(std::move(item));
    }
    store.packages.push_back(std::move(p));
  }
  return store;
}

// The handler reads world.emojiStore from the world passed with each request.
void addEmojiHandlers(CgiBackend& backend) { backend.setHandler("twyn_suitemj_store", cgiEmojiStoreReply); }
