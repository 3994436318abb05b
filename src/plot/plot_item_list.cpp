/*
 * Keeps a view's items in one owning vector whose order serves as drawing order, pick order and
 * numbering. Commands address items by position from 1, so moves and removals renumber the list
 * afterwards. New items arrive from a command line, from another owner through Adopt, or from a
 * saved record, and are built through the registered item types. Copies are made in two steps, a
 * default instance of the same type and then Copy; Modify uses such a copy to undo a line that
 * fails.
 */
#include "plot/plot_item_list.h"

#include "base/command.h"
#include "base/savestream.h"
#include "base/stream.h"
#include "plot/attach_item.h"
#include "plot/block_contour_items.h"
#include "plot/block_items.h"
#include "plot/body_item.h"
#include "plot/contour_items.h"
#include "plot/fixity_item.h"
#include "plot/fos_item.h"
#include "plot/interface_items.h"
#include "plot/stensor_item.h"
#include "plot/topography_item.h"
#include "plot/track_item.h"
#include "plot/vector_items.h"
#include "plot/water_item.h"
#include "plot/zone_item.h"
#include "plot/zone_set_items.h"
#include "view/view_port.h"
#include "view/window_event.h"

bool ItemList::AnyModelItem() const {
  for (const auto& item : items_)
    if (item->IsModelItem()) return true;
  return false;
}

bool ItemList::AnyOnPlane() const {
  for (const auto& item : items_)
    if (item->PlaneBits() != 0) return true;
  return false;
}

// Mask -1 or bit 1 redraws even an empty list. Bits 2 and 4 concern model items and bit 8 items
// with a plane setting; otherwise the items are asked one by one.
bool ItemList::NeedsRedraw(int32_t mask) const {
  if (mask == -1 || (mask & 1)) return true;
  if ((mask & 6) && AnyModelItem()) return true;
  if ((mask & 8) && AnyOnPlane()) return true;
  for (const auto& item : items_)
    if (item->IsAffectedBy(mask)) return true;
  return false;
}

void ItemList::DrawAll(int32_t mask) {
  for (const auto& item : items_) {
    // A skipped item keeps its full-redraw mark, so it draws completely once it is active again.
    if (!item->Active()) continue;
    item->Draw(item->FullRedraw() ? -1 : mask);
    item->SetFullRedraw(false);
  }
}

void ItemList::MarkAllForRedraw() {
  for (const auto& item : items_) item->SetFullRedraw(true);
}

void ItemList::NotifyAll(int32_t value) {
  for (const auto& item : items_) item->Notify(value);
}

bool ItemList::OfferMenuEvent(const GuiEvent& event) {
  // A double click that no item picks is not offered to the menus.
  if (event.code == event::kDoubleClick) return Pick(event);
  for (auto it = items_.rbegin(); it != items_.rend(); ++it)
    if ((*it)->OfferMenuEvent(event)) return true;
  return false;
}

bool ItemList::Pick(const GuiEvent& event) {
  for (auto it = items_.rbegin(); it != items_.rend(); ++it)
    if ((*it)->Active() && (*it)->Pick(event.code, event.p1, event.p2, event.p3)) return true;
  return false;
}

// The list is emptied before the source is read, so the source must be a different list. A source
// of another list class leaves this one empty.
void ItemList::CopyFrom(PlotItemList& other, ViewPort& view) {
  auto* source = dynamic_cast<ItemList*>(&other);
  items_.clear();
  view_ = &view;
  if (!source) return;
  for (const auto& item : source->items_) {
    std::unique_ptr<PlotItemBase> copy(item->NewInstance(&view));
    copy->Copy(*item);
    items_.push_back(std::move(copy));
  }
}

void ItemList::Modify(CommandType& interp) {
  int at = interp.TokenIndex();
  const int32_t n = interp.GetInt(&at);
  PlotItemBase* item = Item(n);
  if (!item) throw ViewExcept(FormatText("PlotItem %1 not found", std::to_string(n).c_str()));
  // The command's cursor moves past the number only after the item is found.
  interp.TokenIndex() = at;
  // A refused line leaves the item as it was.
  std::unique_ptr<PlotItemBase> kept(item->NewInstance(view_));
  if (kept) kept->Copy(*item);
  try {
    item->ParseKeywords(interp);
    // Checked inside the try, so leftover words also restore the item.
    if (interp.HasToken()) interp.ThrowParamError(CommandType::kUnrecognized);
  } catch (...) {
    if (kept) item->Copy(*kept);
    throw;
  }
}

// `before` refers to the numbers held before the move. With A B C D, moving 1 before 3 gives B A C
// D; 0 moves to the front, and a number above the count to the end.
void ItemList::Move(int32_t n, int32_t before) {
  if (n < 1 || before < 0 || n > Count()) throw ViewExcept("Invalid plotitem id number");
  Renumber();
  std::unique_ptr<PlotItemBase> item = std::move(items_[size_t(n - 1)]);
  items_.erase(items_.begin() + (n - 1));
  // The remaining items still carry their old numbers here, which is why the renumbering waits
  // until after the insert.
  auto at = items_.begin();
  while (at != items_.end() && (*at)->Number() < before) ++at;
  items_.insert(at, std::move(item));
  Renumber();
}

void ItemList::RemoveAt(int32_t n) {
  if (n < 1 || n > Count()) throw ViewExcept("Invalid plotitem id number");
  items_.erase(items_.begin() + (n - 1));
  Renumber();
}

void ItemList::List(TextOStream& out) {
  out << " Number  Name\n ------  --------------------\n";
  for (const auto& item : items_) {
    std::string number = std::to_string(item->Number());
    // Right-aligns to the seven characters of the heading: 12 gets five spaces in front.
    if (number.size() < 7) number.insert(0, 7 - number.size(), ' ');
    out << number << "  " << item->DisplayName().str() << "\n";
  }
}

void ItemList::Save(SaveStream& s) const {
  s.WriteU32(uint32_t(items_.size()));
  for (const auto& item : items_) {
    s.WriteU32(uint32_t(item->TypeId()));
    item->Save(s);
  }
}

void ItemList::Restore(SaveStream& s, ViewPort& view) {
  items_.clear();
  view_ = &view;
  const uint32_t count = s.ReadU32();
  // Each item needs at least the four bytes of its type id. The product is formed in 64 bits, as a
  // large 32-bit count would wrap.
  s.CheckAvailable(uint64_t(count) * 4);
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t type = s.ReadU32();
    // An id above the signed range is refused before the cast. Save writes no record length ahead
    // of a record, so an unknown type cannot be skipped.
    std::unique_ptr<PlotItemBase> item(type <= 0x7FFFFFFF ? NewPlotItemOfType(int32_t(type), &view) : nullptr);
    if (!item) s.ReadFailure();
    item->Restore(s);
    items_.push_back(std::move(item));
  }
}

void ItemList::RemapPointers() {
  for (const auto& item : items_) item->RemapPointers();
}

void ItemList::Adopt(std::unique_ptr<PlotItem> item) {
  auto* base = dynamic_cast<PlotItemBase*>(item.get());
  if (!base) return;
  // Released only after the cast has succeeded; an item of another class is destroyed on return.
  item.release();
  Append(std::unique_ptr<PlotItemBase>(base));
}

// The item must not be null. Its number is taken after the push, so it equals its position.
PlotItemBase& ItemList::Append(std::unique_ptr<PlotItemBase> item) {
  item->SetOwner(view_);
  items_.push_back(std::move(item));
  items_.back()->SetNumber(Count());
  return *items_.back();
}

// The item joins the list only after its whole line is read; an exception before that destroys it
// and leaves the list unchanged.
PlotItemBase* ItemList::AddFromCommand(CommandType& interp) {
  std::unique_ptr<PlotItemBase> item(CreatePlotItem(interp, *view_));
  if (!item) return nullptr;
  item->ParseKeywords(interp);
  if (interp.HasToken()) interp.ThrowParamError(CommandType::kUnrecognized);
  return &Append(std::move(item));
}

void ItemList::Renumber() {
  int32_t n = 0;
  for (const auto& item : items_) item->SetNumber(++n);
}

namespace {

std::unique_ptr<PlotItemList> MakeItemList(ViewPort& view) { return std::make_unique<ItemList>(view); }

}  // namespace

// Where two types share an id the first registered wins, so the order of these calls can matter.
void InstallPlotItems() {
  InstallPlotItemLists(MakeItemList);
  InstallZoneSetItems();
  InstallFosItem();
  InstallZoneItems();
  InstallWaterItem();
  InstallContourItems();
  InstallBlockContourItems();
  InstallBlockItems();
  InstallVectorItems();
  InstallSTensorItem();
  InstallAttachItem();
  InstallFixityItem();
  InstallInterfaceItems();
  InstallTrackItem();
  InstallBodyItem();
  InstallTopographyItem();
}
