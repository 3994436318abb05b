// The settings dialogs of the PostScript, bitmap and metafile devices. Each changes
// nothing itself: it answers with the SET PLOT line of what the user chose,
// which its caller runs as a command.
#include <algorithm>
#include <cstdio>

#include "devices/bitmap_device.h"
#include "devices/gui_dialog.h"
#include "devices/metafile_device.h"
#include "devices/postscript_device.h"

namespace {

// "(x,y)" with each number in scientific notation.
String PairText(double x, double y) {
  // A page of 8.5 by 11 becomes "(8.500000e+00,1.100000e+01)".
  char text[80];
  std::snprintf(text, sizeof text, "(%e,%e)", x, y);
  return text;
}

constexpr uint32_t kFirstTab = control_flag::kGroup | control_flag::kTabStop;

// clang-format off
constexpr ControlRecord kPostScriptLayout[] = {
    {control_type::kStatic, 0, 0, 0, 150, 15, "Type:", 0},
    {control_type::kRadioButton, 100, 10, 20, 140, 15, "~Grayscale", kFirstTab},
    {control_type::kRadioButton, 101, 10, 40, 140, 15, "~Color", 0},
    {control_type::kStatic, 0, 160, 0, 150, 15, "Orientation:", 0},
    {control_type::kRadioButton, 102, 170, 20, 140, 15, "~Landscape", kFirstTab},
    {control_type::kRadioButton, 103, 170, 40, 140, 15, "~Portrait", 0},
    {control_type::kStatic, 0, 0, 70, 150, 15, "Paper:", 0},
    {control_type::kRadioButton, 104, 10, 90, 140, 15, "~8.5 x 11", kFirstTab},
    {control_type::kRadioButton, 105, 10, 110, 140, 15, "11 x 17", 0},
    {control_type::kRadioButton, 106, 10, 130, 140, 15, "A4", 0},
    {control_type::kRadioButton, 107, 10, 150, 140, 15, "A3", 0},
    {control_type::kRadioButton, 108, 10, 170, 140, 15, "Custom", 0},
    {control_type::kEditPrompt, 109, 20, 190, 140, 15, "Width: ", 0},
    {control_type::kEditPrompt, 110, 20, 210, 140, 15, "Height: ", 0},
    {control_type::kStatic, 0, 160, 70, 150, 15, "Position: ", 0},
    {control_type::kEditPrompt, 111, 170, 90, 140, 15, "~X: ", kFirstTab},
    {control_type::kEditPrompt, 112, 170, 110, 140, 15, "~Y: ", control_flag::kGroup},
    {control_type::kStatic, 0, 160, 130, 150, 15, "Size: ", 0},
    {control_type::kEditPrompt, 113, 170, 150, 140, 15, "~X: ", control_flag::kGroup},
    {control_type::kEditPrompt, 114, 170, 170, 140, 15, "~Y: ", control_flag::kGroup},
    {control_type::kPanel, 115, 320, 0, 320, 225, nullptr, 0},
    {control_type::kPushButton, 1, 140, 230, 80, 20, "~OK", 0},
    {control_type::kPushButton, 2, 440, 230, 80, 20, "~Cancel", 0},
    {}};

// Has no buttons: the dialog may get the JPEG rows as well, and OK and Cancel are placed once the
// height is known.
constexpr ControlRecord kBitmapLayout[] = {
    {control_type::kStatic, 0, 0, 0, 200, 15, "Size of Output:", 0},
    {control_type::kEditPrompt, 100, 20, 20, 150, 15, "~X: ", kFirstTab},
    {control_type::kEditPrompt, 101, 20, 40, 150, 15, "~Y: ", 0},
    {}};
// Item 105 exists just for the JPEG kind, though the handler sets it for the other kinds too; the
// item setters have to accept an id without a control.
constexpr ControlRecord kJpegLayout[] = {
    {control_type::kEditPrompt, 105, 0, 70, 200, 15, "JPG Quality: ", kFirstTab},
    {control_type::kStatic, 0, 20, 100, 200, 15, "2-255 ; 2 = highest", 0},
    {}};
constexpr ControlRecord kMetafileLayout[] = {
    {control_type::kStatic, 0, 0, 0, 200, 15, "Size of Output:", 0},
    {control_type::kEditPrompt, 100, 20, 20, 150, 15, "~X: ", kFirstTab},
    {control_type::kEditPrompt, 101, 20, 40, 150, 15, "~Y: ", 0},
    {control_type::kPushButton, 1, 10, 70, 80, 20, "~OK", 0},
    {control_type::kPushButton, 2, 110, 70, 80, 20, "~Cancel", 0},
    {}};
// clang-format on

// "size (w,h) " of a virtual or bitmap size.
String SizeWords(int width, int height) {
  return String("size") + " " + "(" + IntToString(width) + "," + IntToString(height) + ")" + " ";
}

}  // namespace

// ---------------------------------------------------------------------------
// PostScript

bool PostScriptDevice::SettingsDialog(String& command) {
  // The dialog edits the device's fields; they are put back afterwards, so
  // that only the command changes them.
  const bool color = color_, portrait = portrait_;
  // The callbacks below write straight into these members, because ResetLayout works on them.
  const int pageKind = pageKind_;
  const double pageWidth = pageWidth_, pageHeight = pageHeight_;
  const double position[2] = {position_[0], position_[1]}, size[2] = {size_[0], size_[1]};

  // Draws the page to scale on a light grey ground, with the outline of the plot on it. It reads
  // the device's fields, so it must run after they are changed.
  auto preview = [this](GuiDialog& d) {
    auto* panel = dynamic_cast<GuiPanel*>(d.GetControl(115));
    if (!panel) return;
    Raster& r = panel->Picture();
    r.Fill(PackColor(191, 191, 191));
    // The page size is stored for portrait; landscape swaps the two sides.
    const double w = portrait_ ? pageWidth_ : pageHeight_, h = portrait_ ? pageHeight_ : pageWidth_;
    // A size of 0 or less, which can be typed for a custom page, would spoil the scale, so the
    // bare ground is shown.
    if (!(w > 0 && h > 0)) return panel->Show();
    // The smaller ratio lets both sides fit with two pixels to spare. In a picture of 320 by 225 a
    // portrait page of 8.5 by 11 is limited by its height: 221 / 11 is about 20.1 pixels a unit,
    // and the page is centred from x 74 and y 2.
    const double scale = std::min((r.Width() - 4) / w, (r.Height() - 4) / h);
    const int left = int((r.Width() - w * scale) / 2), top = int((r.Height() - h * scale) / 2);
    const int right = left + int(w * scale), bottom = top + int(h * scale);
    for (int y = std::max(0, top); y < std::min(r.Height(), bottom); ++y)
      for (int x = std::max(0, left); x < std::min(r.Width(), right); ++x) r.SetPixel(x, y, 0xFFFFFF);
    // The plot's box, from its position and size on the page (y up).
    const int bx0 = left + int(position_[0] * scale), bx1 = left + int((position_[0] + size_[0]) * scale);
    // Page positions count up from the bottom edge and picture rows down from the top, hence the
    // subtraction; by0 is the upper edge of the box.
    const int by1 = bottom - int(position_[1] * scale), by0 = bottom - int((position_[1] + size_[1]) * scale);
    // The box may reach past the page or the picture, so the loops are cut to the picture and an
    // edge outside it is left out.
    for (int x = std::max(0, bx0); x <= std::min(r.Width() - 1, bx1); ++x)
      for (int y : {by0, by1})
        if (y >= 0 && y < r.Height()) r.SetPixel(x, y, 0);
    for (int y = std::max(0, by0); y <= std::min(r.Height() - 1, by1); ++y)
      for (int x : {bx0, bx1})
        if (x >= 0 && x < r.Width()) r.SetPixel(x, y, 0);
    panel->Show();
  };
  // The items 109 to 114 stand in the same order as the field table in the handler below; the two
  // must be changed together.
  auto fields = [this](GuiDialog& d) {
    d.SetItemDouble(109, pageWidth_);
    d.SetItemDouble(110, pageHeight_);
    d.SetItemDouble(111, position_[0]);
    d.SetItemDouble(112, position_[1]);
    d.SetItemDouble(113, size_[0]);
    d.SetItemDouble(114, size_[1]);
  };
  auto radios = [this](GuiDialog& d) {
    d.SetItemState(100, !color_);
    d.SetItemState(101, color_);
    d.SetItemState(102, !portrait_);
    d.SetItemState(103, portrait_);
    static const int32_t kPageRadio[] = {104, 105, 106, 107, 108};
    // Radio 104 + k stands for page kind k, from 0 for 8.5 x 11 up to 4 for a custom page.
    for (int k = 0; k < 5; ++k) d.SetItemState(kPageRadio[k], pageKind_ == (k == 2 ? 2 : k == 3 ? 3 : k));
    // Width and height can be typed just for a custom page; the other kinds fix them.
    d.EnableItemRange(109, 110, pageKind_ == 4);
  };
  GuiDialog dialog(
      kPostScriptLayout, 2,
      [&](GuiDialog& d, const DialogEvent& e) {
        if (e.code == DialogEvent::kInitialised) {
          radios(d);
          fields(d);
          preview(d);
          return true;
        }
        // OK, Cancel and other events are not taken here and are answered with false.
        if (e.code != DialogEvent::kCommand || e.id < 100 || e.id > 114) return false;
        switch (e.id) {
          case 100:
          case 101:
            color_ = e.id == 101;
            // The colour affects neither the fields nor the preview, so the radios are enough.
            radios(d);
            return true;
          case 102:
          case 103:
            portrait_ = e.id == 103;
            // Turning the page calls for a new position and size, so ones typed before are given
            // up; the same holds for a change of paper below.
            ResetLayout();
            break;
          case 104:
            pageKind_ = 0, pageWidth_ = 8.5, pageHeight_ = 11.0, ResetLayout();
            break;
          case 105:
            pageKind_ = 1, pageWidth_ = 11.0, pageHeight_ = 17.0, ResetLayout();
            break;
          case 106:
            pageKind_ = 2, pageWidth_ = 8.27, pageHeight_ = 11.69, ResetLayout();
            break;
          case 107:
            pageKind_ = 3, pageWidth_ = 11.69, pageHeight_ = 16.54, ResetLayout();
            break;
          case 108:
            // A custom page starts from the width and height of the paper chosen before.
            pageKind_ = 4, ResetLayout();
            break;
          default: {
            // Indexed by id less 109: item 111 is entry 2, the X position.
            double* field[] = {&pageWidth_, &pageHeight_, &position_[0], &position_[1], &size_[0], &size_[1]};
            // Escape leaves the stored number alone, and the next line writes it back over what
            // was typed.
            if (e.notification != DialogEvent::kEscape) *field[e.id - 109] = d.GetItemDouble(e.id);
            d.SetItemDouble(e.id, *field[e.id - 109]);
            preview(d);
            return true;
          }
        }
        // Reached by the orientation and paper choices, which change the radios, the numbers and
        // the preview at once.
        radios(d);
        fields(d);
        preview(d);
        return true;
      },
      "PostScript output settings");
  const bool confirmed = dialog.RunModal(this) == 1;
  if (confirmed) {
    static const char* const kPages[] = {"letter ", "tabloid ", "a4 ", "a3 "};
    String text = String("set plot post ") + (color_ ? "color " : "gray ") + (portrait_ ? "portrait " : "landscape ");
    // Kinds 0 to 3 have a word of their own; a custom page gives its two sides instead. A grey
    // landscape A4 page reads "set plot post gray landscape a4 ".
    text += pageKind_ >= 0 && pageKind_ < 4 ? String(kPages[pageKind_])
                                            : "custom=" + PairText(pageWidth_, pageHeight_) + " ";
    // Copied before ResetLayout overwrites them with the layout that goes with the chosen page.
    // The position and the size are each put into the command just if they differ from that
    // layout.
    const double edited[4] = {position_[0], position_[1], size_[0], size_[1]};
    ResetLayout();
    if (edited[0] != position_[0] || edited[1] != position_[1])
      text += "position=" + PairText(edited[0], edited[1]) + " ";
    if (edited[2] != size_[0] || edited[3] != size_[1]) text += "size=" + PairText(edited[2], edited[3]) + " ";
    command = text;
  }
  // Has to come after the command is built, which reads the edited fields. It runs on Cancel too,
  // and then command is left as it was.
  color_ = color, portrait_ = portrait, pageKind_ = pageKind, pageWidth_ = pageWidth, pageHeight_ = pageHeight;
  position_[0] = position[0], position_[1] = position[1], size_[0] = size[0], size_[1] = size[1];
  return confirmed;
}

// ---------------------------------------------------------------------------
// Bitmap files

bool BitmapDevice::SettingsDialog(String& command) {
  // Titles and command words are both looked up with kind_, so their entries must follow the order
  // of the kinds.
  static const char* const kTitles[] = {"Bitmap Output Settings", "JPG Output Settings", "PCX Output Settings",
                                        "DCX Output Settings"};
  static const char* const kWords[] = {"set plot bitmap ", "set plot jpg ", "set plot pcx ", "set plot dcx "};
  // The handler edits the device's own members, so the old values are kept and put back at the
  // end, whether the user confirmed or not.
  const int width = width_, height = height_, quality = quality_;
  GuiDialog dialog(
      kBitmapLayout, 2,
      [this](GuiDialog& d, const DialogEvent& e) {
        if (e.code == DialogEvent::kInitialised) {
          d.SetItemInt(100, width_);
          d.SetItemInt(101, height_);
          d.SetItemInt(105, quality_);
          d.EnableItem(105, kind_ == kJpeg);
          return true;
        }
        // Escape is not taken here, so a typed number does not reach the device's fields.
        if (e.code != DialogEvent::kCommand || e.notification == DialogEvent::kEscape) return false;
        if (e.id == 100 || e.id == 101) {
          int& value = e.id == 100 ? width_ : height_;
          // Raised to at least 1 and written back, so the user sees the number that will be used:
          // 0 turns into 1.
          value = std::max(1, d.GetItemInt(e.id));
          d.SetItemInt(e.id, value);
          return true;
        }
        if (e.id == 105) {
          // Held to the range named in the dialog's hint: 1 becomes 2, and 300 becomes 255.
          quality_ = std::clamp(d.GetItemInt(e.id), 2, 255);
          d.SetItemInt(e.id, quality_);
          return true;
        }
        return false;
      },
      kTitles[kind_]);
  // Has to come before GetExtent, or the buttons would be placed over the quality row.
  if (kind_ == kJpeg) dialog.AddControls(kJpegLayout);
  // The standard OK and Cancel row, below the rest.
  const PixelRect extent = dialog.GetExtent();
  dialog.AddControl(control_type::kPushButton, 1, 10, extent.bottom + 10, 80, 20, "~OK", 0);
  dialog.AddControl(control_type::kPushButton, 2, 110, extent.bottom + 10, 80, 20, "~Cancel", 0);
  const bool confirmed = dialog.RunModal(this) == 1;
  if (confirmed) {
    // Built from the edited fields, so it must stand before they are restored. The quality is
    // added for the JPEG kind alone.
    String text = String(kWords[kind_]) + SizeWords(width_, height_);
    if (kind_ == kJpeg) text += " quality " + IntToString(quality_);
    command = text;
  }
  width_ = width, height_ = height, quality_ = quality;
  return confirmed;
}

// ---------------------------------------------------------------------------
// Enhanced metafiles and the clipboard

bool MetafileDevice::SettingsDialog(String& command) {
  // A size below the least the device draws on is kept as typed: the SET
  // PLOT line raises it when it runs.
  const int width = width_, height = height_;
  GuiDialog dialog(
      kMetafileLayout, 2,
      [this](GuiDialog& d, const DialogEvent& e) {
        if (e.code == DialogEvent::kInitialised) {
          d.SetItemInt(100, width_);
          d.SetItemInt(101, height_);
          return true;
        }
        if (e.code != DialogEvent::kCommand || e.notification == DialogEvent::kEscape) return false;
        if (e.id != 100 && e.id != 101) return false;
        int& value = e.id == 100 ? width_ : height_;
        // A size of 0 or less becomes 1 and is shown as such in the field.
        value = std::max(1, d.GetItemInt(e.id));
        d.SetItemInt(e.id, value);
        return true;
      },
      "Clipboard/Metafile output settings");
  const bool confirmed = dialog.RunModal(this) == 1;
  // For 640 by 480 the command is "set plot metafile size (640,480) "; on Cancel the caller's
  // string is not touched.
  if (confirmed) command = String("set plot metafile ") + SizeWords(width_, height_);
  width_ = width, height_ = height;
  return confirmed;
}
