// The item sub-commands of PLOT and the view's listing.
#include <algorithm>
#include <memory>
#include <vector>

#include "base/command.h"
#include "base/stream.h"
#include "view/view_port.h"

namespace {
enum class ItemWord { kAdd, kSet, kModify, kClear, kReset, kSubtract, kMove };
const KeywordTable<ItemWord> kItemWords{{"add", ItemWord::kAdd},       {"set", ItemWord::kSet},
                                        {"modify", ItemWord::kModify}, {"clear", ItemWord::kClear},
                                        {"reset", ItemWord::kReset},   {"subtract", ItemWord::kSubtract},
                                        {"move", ItemWord::kMove}};
}  // namespace

// Runs one item sub-command. Only an unmatched first word comes back as a code, so the caller can
// try other keywords; later errors are raised.
int ViewPort::EditItems(CommandType& interp) {
  ItemWord word = ItemWord::kAdd;
  if (const int code = interp.MatchKeyword(kItemWords, word)) return code;
  const String none;
  int result = CommandType::kOk;
  switch (word) {
    case ItemWord::kAdd:
      AddItems(interp);
      Regenerate(kAll, none);
      break;
    case ItemWord::kSet:
      // Any number of phrases; the end of the line is success.
      while ((result = ParseKeyword(interp)) == CommandType::kOk) {
      }
      // ParseKeyword reports kMissing when the words run out, which ends the loop normally. Any
      // other code is kept and raised after the switch.
      if (result == CommandType::kMissing) result = CommandType::kOk;
      break;
    case ItemWord::kModify:
      ModifyItem(interp);
      Regenerate(kAll, none);
      break;
    case ItemWord::kClear:
      ClearItems();
      Regenerate(kAll, none);
      break;
    case ItemWord::kReset:
      ResetSettings();
      Regenerate(kReset, none);
      break;
    case ItemWord::kSubtract:
      items_->RemoveAt(interp.GetInt());
      Regenerate(kAll, none);
      break;
    case ItemWord::kMove: {
      // Separate statements fix the reading order; as two arguments of one call, the numbers could
      // be read in either order.
      const int32_t from = interp.GetInt();
      const int32_t before = interp.GetInt();
      items_->Move(from, before);
      Regenerate(kAll, none);
      break;
    }
  }
  if (interp.HasToken() && CommandType::IsHelp(interp.Token())) interp.ThrowParamError(CommandType::kUnrecognized);
  if (result != CommandType::kOk) interp.ThrowParamError(result);
  return CommandType::kOk;
}

// Adds all the items of the line or none: they wait in a local vector and reach the view's list
// only once the whole line has been read. If an error is thrown before that, the vector deletes
// them.
bool ViewPort::AddItems(CommandType& interp) {
  std::vector<std::unique_ptr<PlotItem>> added;
  // The farthest word any item type read: where the line stops making sense.
  int farthest = interp.TokenIndex();
  const int32_t capacity = PlotItemPrototypeCapacity();
  while (interp.HasToken()) {
    PlotItem* made = nullptr;
    int stop = interp.TokenIndex();
    for (int32_t id = 0; id < capacity && !made; ++id) {
      PlotItemPrototype* prototype = PlotItemPrototypeAt(id);
      if (!prototype) continue;
      // Each prototype starts from its own copy of the position, so a failed attempt uses up no
      // words. Types are tried by rising id and the first to make an item wins.
      int position = interp.TokenIndex();
      made = prototype->CreateFromCommand(interp, position, *this);
      if (made)
        stop = position;
      else
        farthest = std::max(farthest, position);
    }
    if (!made) break;
    // Owned from here on, because ParseKeywords may throw before the item reaches the vector.
    std::unique_ptr<PlotItem> item(made);
    // The settings start after the words the prototype took, so the position must move before
    // ParseKeywords.
    interp.TokenIndex() = stop;
    item->ParseKeywords(interp);
    added.push_back(std::move(item));
  }
  // If a phrase starts at word 3 and the types that tried it gave up at 4 and 5, the error points
  // at word 5, not at 3.
  farthest = std::max(farthest, interp.TokenIndex());
  if (interp.HasToken(&farthest)) interp.ThrowParamError(CommandType::kUnrecognized, &farthest);
  for (auto& item : added) items_->Adopt(std::move(item));
  return !added.empty();
}

void ViewPort::ModifyItem(CommandType& interp) {
  items_->Modify(interp);
  if (interp.HasToken()) interp.ThrowParamError(CommandType::kUnrecognized);
}

void ViewPort::List(TextOStream& out) {
  // Held by a pointer outside the if, so that for a console the guard lasts until the whole
  // listing is written.
  std::unique_ptr<PageGuard> guard;
  if (auto* console = dynamic_cast<ConsoleStream*>(&out)) guard = std::make_unique<PageGuard>(*console);
  out << " View " << id_.ToString() << "\n ----------------------\n";
  // The qualified calls pick the 3-D or 2-D listing directly, without virtual dispatch back into
  // this override.
  if (threeD_)
    Camera::List(out);
  else
    ViewExtent::List(out);
  out << "           Color: " << OnOffText(colour_) << "\n";
  out << "      Regenerate: " << OnOffText(autoRegenerate_) << "\n";
  out << "  Caption Window: " << OnOffText(captionOn_) << "\n";
  // The cast cuts off the fraction: 0.256 is listed as 25%.
  out << "    Caption Size: " << int(captionSize_ * 100.0) << "%\n";
  out << "Caption Position: " << (captionLeft_ ? "Left" : "Right") << "\n";
  out << "Foreground Color: " << foreground_.Name() << "\n";
  out << "Background Color: " << (autoBackground_ ? String("Automatic") : background_.Name()) << "\n";
  // The format changes below would persist in the caller's stream, so both settings are saved here
  // and put back before the plane is listed.
  const std::ios::fmtflags flags = out.flags();
  const std::streamsize precision = out.precision();
  out.setf(std::ios::fixed, std::ios::floatfield);
  out.precision(2);
  // The rectangle holds two corners: 0.1, 0.2, 0.9, 0.7 gives a size of 0.80 by 0.50, and its
  // first two values are the position.
  const double size[2] = {windowRect_[2] - windowRect_[0], windowRect_[3] - windowRect_[1]};
  out << "     Window Size: ";
  PrintPair(out, size);
  out << "\n Window Position: ";
  PrintPair(out, windowRect_);
  out << "\n";
  out.flags(flags);
  out.precision(precision);
  out << "Cutting Plane Settings:\n";
  plane_.List(out, 10);
}
