// The settings dialog of a plot item: the controls every item shares (its
// colours, alias, and those its keyword flags offer) and the run of the
// dialog on a working copy of the item.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "platform/terminal_device.h"
#include "plot/plot_item.h"

namespace {

// Buttons take the ids 11 to 46, below the shared controls that begin at 100, and the last one (i
// = 35) sits at x 180, y 80.
constexpr uint32_t kMaxColourButtons = 36;

// Six decimals in exponent form: 0.05 becomes 5.000000e-02, so a keyword carries seven significant
// digits.
String Real(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%e", v);
  return text;
}

String OnOff(bool on) { return on ? "on" : "off"; }

}  // namespace

// The ids given here are the ones OnDialog answers to, so a control added or renumbered must
// change in both. The y positions are fixed per control, so a control left out by the flags leaves
// its place empty.
void PlotItemBase::BuildDialog(GuiDialog& d) {
  using namespace control_type;
  d.AddControl(kEditPrompt, 10, 0, 0, 230, 15, "~Colors: ", 3);
  const uint32_t buttons = std::min(colourCount_, kMaxColourButtons);
  // Eight buttons to a row: i = 10 gets id 21 at x 120, y 35.
  for (uint32_t i = 0; i < buttons; ++i)
    d.AddControl(kColorButton, int32_t(11 + i), int32_t(i % 8) * 60, int32_t(i / 8) * 15 + 20, 60, 15, String(),
                 i == 0 ? 3 : 0);
  d.AddControl(kEditPrompt, 104, 250, 0, 230, 15, "~Alias: ", 3);
  if (flags_ & kMaximum) {
    d.AddControl(kCheckBox, 100, 500, 0, 230, 15, "Maximum ~Auto", 1);
    d.AddControl(kEditPrompt, 101, 510, 20, 220, 15, "~Maximum: ", 0);
  }
  if (flags_ & kScale) d.AddControl(kEditPrompt, 102, 500, 40, 230, 15, "~Scale: ", 1);
  if (flags_ & kIds) d.AddControl(kCheckBox, 103, 500, 60, 230, 15, "~ID Number", 1);
  if (flags_ & kMagfac) d.AddControl(kEditPrompt, 111, 500, 80, 150, 15, "M~ag Fac: ", 1);
  if (flags_ & kRange) d.AddControl(kPushButton, 108, 740, 0, 230, 20, "Edit ~Range", 1);
  if (flags_ & kPlane) {
    d.AddControl(kCheckBox, 105, 740, 20, 230, 15, "On ~Plane", 1);
    d.AddControl(kCheckBox, 106, 740, 40, 230, 15, "~Behind Plane", 0);
    d.AddControl(kCheckBox, 107, 740, 60, 230, 15, "In ~Front of Plane", 0);
  }
  // RunDialog replaces this separator with one as wide as the finished dialog.
  d.AddControl(kPanel, 109, 0, 104, 970, 2, String(), 0);
  d.AddControl(kSpace, 0, 0, 80, 970, 10, String(), 0);
  // With the right edge at 970, NextDialogOrigin puts a class's first own block at x 0, y 110.
  SetDialogExtent(0, 0, 970, 110);
}

// Edits go straight into this object's fields, which is harmless to the real item because
// RunDialog calls this on its working copy. A return of 0 leaves the event to the caller.
int PlotItemBase::OnDialog(GuiDialog& d, const DialogEvent& e) {
  const uint32_t buttons = std::min(colourCount_, kMaxColourButtons);
  if (e.code == DialogEvent::kInitialised) {
    d.SetItemInt(10, int32_t(colours_.size()));
    for (uint32_t i = 0; i < buttons; ++i) {
      auto* button = dynamic_cast<GuiColorButton*>(d.GetControl(int32_t(11 + i)));
      if (!button) continue;
      if (i < colours_.size()) button->SetColor(colours_[i].color);
      // Buttons beyond the current list exist but stay disabled until the colour count is raised.
      button->Enable(i < colours_.size());
    }
    d.SetItemState(100, autoMaximum_);
    d.EnableItem(101, !autoMaximum_);
    d.SetItemDouble(101, maximum_);
    d.SetItemDouble(102, scale_);
    d.SetItemDouble(111, magfac_);
    d.SetItemState(103, showIds_);
    d.SetItemText(104, alias_);
    d.SetItemState(105, (planeBits_ & kOnPlane) != 0);
    d.SetItemState(106, (planeBits_ & kBehind) != 0);
    d.SetItemState(107, (planeBits_ & kInFront) != 0);
    for (int32_t id : {109, 110})
      if (auto* line = dynamic_cast<GuiPanel*>(d.GetControl(id))) line->Fill(colors::kBlack);
    return 1;
  }
  if (e.code != DialogEvent::kCommand) return 0;
  const bool escape = e.notification == DialogEvent::kEscape;
  switch (e.id) {
    case 10: {
      // The inner max keeps the upper bound at 1 or more, since std::clamp needs bounds in order.
      // With a limit of 8, an entry of 12 becomes 8 and 0 becomes 1.
      const auto n = uint32_t(std::clamp<int32_t>(d.GetItemInt(10), 1, std::max<int32_t>(1, int32_t(colourCount_))));
      d.SetItemInt(10, int32_t(n));
      if (UsesColorKeys()) return 1;
      while (colours_.size() > n) {
        colours_.pop_back();
        // After the pop the size is the index of the removed entry: going from 3 to 2 disables id
        // 13, the third button.
        d.EnableItem(int32_t(11 + colours_.size()), false);
      }
      while (colours_.size() < n) {
        colours_.push_back({colors::kBlack, kNoColor});
        if (auto* button = dynamic_cast<GuiColorButton*>(d.GetControl(int32_t(11 + colours_.size() - 1)))) {
          button->SetColor(colors::kBlack);
          button->Enable(true);
        }
      }
      return 1;
    }
    case 100:
      // The field is flipped and then written back to the box, so the field decides what is shown.
      autoMaximum_ = !autoMaximum_;
      d.SetItemState(100, autoMaximum_);
      d.EnableItem(101, !autoMaximum_);
      return 1;
    case 101:
    case 102:
    case 111: {
      double& value = e.id == 101 ? maximum_ : e.id == 102 ? scale_ : magfac_;
      // Escape keeps the old value; the next line then rewrites the text from the field in either
      // case.
      if (!escape) value = d.GetItemDouble(e.id);
      d.SetItemDouble(e.id, value);
      return 1;
    }
    case 103:
      showIds_ = !showIds_;
      d.SetItemState(103, showIds_);
      return 1;
    case 105:
    case 106:
    case 107: {
      const uint8_t bit = e.id == 105 ? kOnPlane : e.id == 106 ? kBehind : kInFront;
      // Flips one bit and leaves the other two, so several plane settings can hold at once.
      planeBits_ ^= bit;
      d.SetItemState(e.id, (planeBits_ & bit) != 0);
      return 1;
    }
    case 104:
      if (!escape)
        alias_ = d.GetItemText(104);
      else
        d.SetItemText(104, alias_);
      return 1;
    case 108:
      // A named range is redefined by its own command, so that every user
      // of the name sees the change.
      if (EditRange() && !range_.Name().IsEmpty()) QueueCommandLine(range_.CommandText().c_str());
      return 1;
    default:
      break;
  }
  // Colour buttons are matched by id range, after the switch has taken the fixed ids.
  if (e.id >= 11 && e.id < int32_t(11 + buttons)) {
    auto* button = dynamic_cast<GuiColorButton*>(e.control);
    if (!button) return 1;
    const auto i = uint32_t(e.id - 11);
    // With colour keys the choice belongs to the remembered key colours, not to the list entry.
    if (UsesColorKeys()) {
      if (i < keyColours_.size()) keyColours_[i] = button->GetColor();
    } else {
      SetColor(i, button->GetColor());
    }
    return 1;
  }
  return 0;
}

// A right edge of exactly 800 still continues on the same row; 801 starts a new one below.
PixelPoint PlotItemBase::NextDialogOrigin(int32_t gap) const {
  const int32_t x = dialogExtent_.right + gap;
  if (x > 800) return {0, dialogExtent_.bottom};
  return {x, dialogExtent_.top};
}

// Adds nothing, because DialogKeywords itself writes the words of the shared controls.
void PlotItemBase::DialogChanges(const PlotItemBase&, std::string&) const {}

// None is returned both when no instance can be made and when the dialog ends without OK, so
// callers treat the two alike.
std::unique_ptr<PlotItemBase> PlotItemBase::RunDialog() {
  std::unique_ptr<PlotItemBase> work(NewInstance(owner_));
  if (!work) return nullptr;
  work->Copy(*this);
  // The handler keeps this plain pointer; the copy is declared before the dialog and so outlives
  // it.
  PlotItemBase* copy = work.get();
  GuiDialog dialog(
      nullptr, 2, [copy](GuiDialog& d, const DialogEvent& e) { return copy->OnDialog(d, e) == 1; }, DisplayName());
  copy->BuildDialog(dialog);
  // The separator across the whole width, a second one below, then OK and
  // Cancel each centred in its half.
  const PixelRect extent = dialog.GetExtent();
  const int32_t width = extent.right - extent.left;
  if (const GuiDialog::Record* line = dialog.FindRecord(109)) {
    // Taken by value, as the fields are still needed once the control is removed.
    const GuiDialog::Record r = *line;
    dialog.RemoveControl(109);
    dialog.AddControl(r.type, r.id, extent.left, r.y, width, r.height, r.text, r.flags);
  }
  dialog.AddControl(control_type::kPanel, 110, extent.left, extent.bottom + 4, width, 2, String(), 0);
  // For a width of 970, half is 485, so OK starts 202 and Cancel 687 from the left edge.
  const int32_t y = extent.bottom + 10, half = width / 2;
  dialog.AddControl(control_type::kPushButton, 1, extent.left + (half - 80) / 2, y, 80, 20, "~OK", 3);
  dialog.AddControl(control_type::kPushButton, 2, extent.left + half + (half - 80) / 2, y, 80, 20, "~Cancel", 1);
  // 1 is the id of the OK button; any other result drops the working copy.
  if (dialog.RunModal(copy) != 1) return nullptr;
  return work;
}

bool PlotItemBase::EditDialog() {
  std::unique_ptr<PlotItemBase> work = RunDialog();
  if (!work) return false;
  Copy(*work);
  return true;
}

// What differs between the item and the copy, as the item's keywords.
bool PlotItemBase::DialogKeywords(String& keywords) {
  std::unique_ptr<PlotItemBase> work = RunDialog();
  if (!work) return false;
  std::string s;
  auto add = [&s](const String& word) { s += (s.empty() ? "" : " ") + word.str(); };
  bool coloursDiffer = work->colours_.size() != colours_.size();
  // Runs only when the lists are equally long, so one index fits both. Colours that compare equal
  // but differ in their flag count as changed.
  for (size_t i = 0; !coloursDiffer && i < colours_.size(); ++i)
    coloursDiffer =
        !(work->colours_[i].color == colours_[i].color) || work->colours_[i].color.Flag() != colours_[i].color.Flag();
  if (coloursDiffer && !UsesColorKeys()) {
    // The whole list is written, not just the changed entries; going from three colours to two
    // gives two names and then none.
    for (const ColorEntry& c : work->colours_) add(c.color.KeywordName());
    if (work->colours_.size() < colours_.size()) add("none");
  }
  if (work->alias_.str() != alias_.str()) add("alias '" + work->alias_ + "'");
  if ((flags_ & kScale) && work->scale_ != scale_) add("scale " + Real(work->scale_));
  if ((flags_ & kMagfac) && work->magfac_ != magfac_) add("magfac " + Real(work->magfac_));
  // A change of either the switch or the number gives one keyword; the number is left out when the
  // maximum is automatic.
  if ((flags_ & kMaximum) && (work->autoMaximum_ != autoMaximum_ || work->maximum_ != maximum_))
    add(work->autoMaximum_ ? String("maximum automatic") : "maximum " + Real(work->maximum_));
  if ((flags_ & kIds) && work->showIds_ != showIds_) add("id " + OnOff(work->showIds_));
  if (flags_ & kPlane) {
    // The exclusive or leaves just the bits that differ. Each word is written without on or off,
    // so it is the same whether its bit was set or cleared.
    const uint8_t changed = work->planeBits_ ^ planeBits_;
    if (changed & kOnPlane) add("plane");
    if (changed & kInFront) add("front");
    if (changed & kBehind) add("behind");
  }
  // The class's words follow the shared ones in the same string. With no differences at all the
  // result is empty but still true.
  DialogChanges(*work, s);
  keywords = s.c_str();
  return true;
}
