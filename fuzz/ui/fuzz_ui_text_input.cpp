// Any bytes as typed text: UTF-16 ranges over them, and a text field and a text view that take
// them one piece at a time with deletions and selections in between. Nothing may crash, and the
// text inputs must keep their selection inside their text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextRange.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);

  int64_t n = TextRange::utf16Length(bytes);
  for (int64_t i = -1; i <= n + 1; i += (n / 7) + 1) {
    size_t at = TextRange::utf8Offset(bytes, i);
    if (at > bytes.size()) std::abort();
  }
  TextRange last = TextRange::lastComposedCharacter(bytes);
  if (!last.fitsIn(n)) std::abort();
  std::string cut = TextRange::replacing(bytes, last, "");
  // invalid bytes come back as U+FFFD (three bytes each), so only the UTF-16 length is bounded
  if (TextRange::utf16Length(cut) > n) std::abort();
  (void)Keyboard::rectFromString(bytes);

  auto window = std::make_shared<Window>();
  window->makeKeyAndVisible();
  auto field = std::make_shared<TextField>(Rect(0, 0, 200, 30));
  auto view = std::make_shared<TextView>(Rect(0, 40, 200, 100));
  window->addSubview(field);
  window->addSubview(view);
  // Pieces split at every byte below 0x20: typed text, with the control byte choosing an edit.
  size_t start = 0;
  for (size_t i = 0; i <= bytes.size(); ++i) {
    if (i < bytes.size() && static_cast<unsigned char>(bytes[i]) >= 0x20) continue;
    std::string piece = bytes.substr(start, i - start);
    unsigned op = i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0;
    start = i + 1;
    TextField* f = field.get();
    TextView* v = view.get();
    if (op % 2) {
      v->becomeFirstResponder();
      v->insertText(piece);
      if (op % 3 == 0) v->deleteBackward();
      v->setSelectedRange({static_cast<int64_t>(op), static_cast<int64_t>(piece.size())});
      if (!v->selectedRange().fitsIn(TextRange::utf16Length(v->text()))) std::abort();
    } else {
      f->becomeFirstResponder();
      f->insertText(piece);
      if (op % 3 == 0) f->deleteBackward();
      f->setSelectedRange({static_cast<int64_t>(op), static_cast<int64_t>(piece.size())});
      if (!f->selectedRange().fitsIn(TextRange::utf16Length(f->text()))) std::abort();
    }
  }
  window->endEditing(true);
  RunLoop::main()->drain();
  return 0;
}
