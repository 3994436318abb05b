// The colour picker ("Get Color"): the named colours as radio buttons,
// three sliders for red, green and blue or for hue, saturation and
// brightness, a slider for the grey level, and previews of the colour, its
// grey rendering and a line. The mode of the last picker is the mode of
// the next one.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "devices/gui_dialog.h"

namespace {

constexpr double kPerStep = 0.00392156862745098;  // 1 / 255

// The named colours of the radio buttons 11 to 29, in the order they are compared.
const Color* const kNamed[] = {&colors::kBlack,     &colors::kBlue,     &colors::kGreen,        &colors::kCyan,
                               &colors::kRed,       &colors::kMagenta,  &colors::kOrange,       &colors::kBrown,
                               &colors::kLightGray, &colors::kDarkGray, &colors::kLightBlue,    &colors::kLightGreen,
                               &colors::kLightCyan, &colors::kLightRed, &colors::kLightMagenta, &colors::kLightOrange,
                               &colors::kYellow,    &colors::kWhite,    &colors::kNone};
// Radio ids of the list above: 11 to 28, "None" 29.
int32_t RadioOf(size_t index) { return int32_t(11 + index); }

// clang-format off
constexpr ControlRecord kLayout[] = {
    {control_type::kRadioButton, 11, 0, 0, 150, 15, "~Black", control_flag::kGroup | control_flag::kTabStop},
    {control_type::kRadioButton, 12, 0, 20, 150, 15, "Blue", 0},
    {control_type::kRadioButton, 13, 0, 40, 150, 15, "Green", 0},
    {control_type::kRadioButton, 14, 0, 60, 150, 15, "Cyan", 0},
    {control_type::kRadioButton, 15, 0, 80, 150, 15, "Red", 0},
    {control_type::kRadioButton, 16, 0, 100, 150, 15, "Magenta", 0},
    {control_type::kRadioButton, 17, 0, 120, 150, 15, "Orange", 0},
    {control_type::kRadioButton, 18, 0, 140, 150, 15, "Brown", 0},
    {control_type::kRadioButton, 19, 0, 160, 150, 15, "Lt. Gray", 0},
    {control_type::kRadioButton, 29, 0, 180, 150, 15, "None", 0},
    {control_type::kRadioButton, 20, 160, 0, 150, 15, "Dk. Gray", 0},
    {control_type::kRadioButton, 21, 160, 20, 150, 15, "Lt. Blue", 0},
    {control_type::kRadioButton, 22, 160, 40, 150, 15, "Lt. Green", 0},
    {control_type::kRadioButton, 23, 160, 60, 150, 15, "Lt. Cyan", 0},
    {control_type::kRadioButton, 24, 160, 80, 150, 15, "Lt. Red", 0},
    {control_type::kRadioButton, 25, 160, 100, 150, 15, "Lt. Magenta", 0},
    {control_type::kRadioButton, 26, 160, 120, 150, 15, "Lt. Orange", 0},
    {control_type::kRadioButton, 27, 160, 140, 150, 15, "Yellow", 0},
    {control_type::kRadioButton, 28, 160, 160, 150, 15, "White", 0},
    {control_type::kStatic, 0, 320, 0, 150, 15, "Color", 0},
    {control_type::kPanel, 30, 320, 20, 150, 70, nullptr, 0},
    {control_type::kStatic, 0, 320, 100, 150, 15, "Greyscale", 0},
    {control_type::kPanel, 31, 320, 120, 150, 50, nullptr, 0},
    {control_type::kStatic, 0, 160, 180, 150, 15, "Linestyle", control_flag::kRight},
    {control_type::kPanel, 32, 320, 180, 150, 15, nullptr, 0},
    {control_type::kRadioButton, 41, 0, 210, 220, 15, "RGB", control_flag::kGroup | control_flag::kTabStop},
    {control_type::kRadioButton, 42, 230, 210, 220, 15, "HSB", 0},
    {control_type::kStatic, 43, 0, 230, 60, 15, "Red", control_flag::kRight},
    {control_type::kHScrollBar, 33, 65, 230, 335, 15, nullptr, control_flag::kGroup | control_flag::kTabStop},
    {control_type::kStatic, 34, 405, 230, 60, 15, "0.0", 0},
    {control_type::kStatic, 44, 0, 250, 60, 15, "Green", control_flag::kRight},
    {control_type::kHScrollBar, 35, 65, 250, 335, 15, nullptr, 0},
    {control_type::kStatic, 36, 405, 250, 60, 15, "0.0", 0},
    {control_type::kStatic, 45, 0, 270, 60, 15, "Blue", control_flag::kRight},
    {control_type::kHScrollBar, 37, 65, 270, 335, 15, nullptr, 0},
    {control_type::kStatic, 38, 405, 270, 60, 15, "0.0", 0},
    {control_type::kStatic, 0, 0, 290, 60, 15, "Gra~y", control_flag::kRight},
    {control_type::kHScrollBar, 39, 65, 290, 335, 15, nullptr, 0},
    {control_type::kStatic, 40, 405, 290, 60, 15, "0.0", 0},
    {control_type::kPushButton, 1, 55, 320, 80, 20, "~OK", control_flag::kGroup | control_flag::kTabStop},
    {control_type::kPushButton, 2, 290, 320, 80, 20, "~Cancel", 0},
    {}};
// clang-format on

// Kept for the whole run.
bool g_hsbMode = false;
// In HSB mode its red, green and blue bytes hold hue, saturation and brightness, and the sliders
// edit this colour. In RGB mode the sliders edit the chosen colour and this one is not displayed.
// It is filled afresh when a picker opens, before the first Fill.
Color g_working = Color::FromBytes(255, 255, 255, 0, 0.0);

// Hue, saturation and brightness of a colour in the bytes of a colour, the
// inverse of Color::FromHsb: brightness the middle of the channel range,
// saturation its half-width relative to the brightness.
Color ToHsb(const Color& c) {
  const double r = c.Red() / 255.0, g = c.Green() / 255.0, b = c.Blue() / 255.0;
  const double top = std::max({r, g, b}), bottom = std::min({r, g, b});
  // Pure red has a top of 1 and a bottom of 0, which gives brightness 0.5 and saturation 1; white
  // gives brightness 1 and saturation 0.
  const double v = (top + bottom) / 2.0;
  // Black would divide 0 by 0 here, so it gets saturation 0.
  const double s = v > 0.0 ? (top - bottom) / (top + bottom) : 0.0;
  double h = 0.0;
  const double span = top - bottom;
  // A grey has no span to divide by and keeps hue 0.
  if (span > 0.0) {
    // The top is a copy of one of the channels, so the test for equality is exact. Red wins a tie:
    // yellow, with red and green both 1, gets 1 / 6 here, the same as the green branch would give
    // with (2 - 1) / 6.
    if (top == r)
      h = (g - b) / span;
    else if (top == g)
      h = 2.0 + (b - r) / span;
    else
      h = 4.0 + (r - g) / span;
    h /= 6.0;
    // With red at the top and more blue than green the hue comes out negative: magenta gives -1 /
    // 6, which wraps to 5 / 6.
    if (h < 0.0) h += 1.0;
  }
  return Color(h, s, std::min(1.0, v), c.Flag(), c.Gray());
}

// Turns the dialog's commands into changes of colour_ and redraws from it: a handled choice ends
// in Fill, which sets the radios, sliders, texts and previews together. In HSB mode g_working is
// the colour being edited and colour_ is derived from it, so a change to one has to be carried to
// the other before Fill runs.
class ColorPicker : public GuiDialog {
 public:
  explicit ColorPicker(Color& colour) : GuiDialog(kLayout, 2, nullptr, "Get Color"), colour_(colour) {}

  bool HandleEvent(const DialogEvent& e) override {
    if (e.code == DialogEvent::kInitialised) {
      // The mode outlives the dialog, so a picker may open in HSB mode and needs the converted
      // colour before Fill shows it.
      g_working = g_hsbMode ? ToHsb(colour_) : colour_;
      // The cast gives null for a control that is missing or of another type, and that slider is
      // then passed over.
      for (int32_t id : {33, 35, 37, 39})
        if (auto* bar = dynamic_cast<GuiScrollBar*>(GetControl(id))) {
          bar->SetRange(0, 255);
          bar->SetPage(2);
        }
      Labels();
      Fill();
      return true;
    }
    if (e.code != DialogEvent::kCommand) return GuiDialog::HandleEvent(e);
    if (e.id >= 11 && e.id <= 29) {
      // Id 11 is entry 0 of kNamed and id 29 entry 18, "None"; the test above keeps the index
      // inside the list.
      colour_ = *kNamed[size_t(e.id - 11)];
      g_working = g_hsbMode ? ToHsb(colour_) : colour_;
      Fill();
      return true;
    }
    if (e.id == 41 || e.id == 42) {
      const bool hsb = e.id == 42;
      // A click on the mode already in force converts nothing, which spares the colour a needless
      // rounding to bytes.
      if (hsb != g_hsbMode) {
        g_hsbMode = hsb;
        // Going to HSB derives g_working from the colour; going back derives the colour from
        // g_working, which until then held the user's edits.
        if (hsb)
          g_working = ToHsb(colour_);
        else
          colour_ = Color::FromHsb(g_working, true);
        Labels();
      }
      Fill();
      return true;
    }
    if (e.id == 33 || e.id == 35 || e.id == 37 || e.id == 39) {
      const double v = double(uint32_t(e.value)) * kPerStep;
      // In HSB mode the three upper sliders write hue, saturation and brightness into the red,
      // green and blue of g_working.
      Color& target = g_hsbMode ? g_working : colour_;
      switch (e.id) {
        case 33:
          target.SetRed(v);
          break;
        case 35:
          target.SetGreen(v);
          break;
        case 37:
          target.SetBlue(v);
          break;
        // The grey slider, id 39. It sets the grey level in both modes; in HSB mode it also sets
        // the brightness and leaves hue and saturation alone, in RGB mode it turns the colour
        // itself into that grey.
        default:
          colour_.SetGray(v);
          if (g_hsbMode) {
            g_working.SetBlue(v);
          } else {
            colour_.SetRed(v);
            colour_.SetGreen(v);
            colour_.SetBlue(v);
          }
          break;
      }
      if (g_hsbMode) {
        // FromHsb replaces the whole colour, so the grey level, which the grey slider may have set
        // just above, is kept aside and put back.
        const double grey = colour_.Gray();
        colour_ = Color::FromHsb(g_working, false);
        colour_.SetGray(grey);
      }
      Fill();
      return true;
    }
    return GuiDialog::HandleEvent(e);
  }

 private:
  // Needed on opening and on a change of mode; the sliders keep their ids and just mean something
  // else.
  void Labels() {
    SetItemText(43, g_hsbMode ? "Hue" : "Red");
    SetItemText(44, g_hsbMode ? "Sat" : "Green");
    SetItemText(45, g_hsbMode ? "Bright" : "Blue");
  }
  static String Fraction(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
  }
  // The text beside a slider has the id one above it, as 34 for slider 33. Byte 128 is shown as
  // "0.50".
  void Slider(int32_t id, uint8_t byte) {
    SetItemInt(id, int32_t(byte * kPerStep * 255.0));
    SetItemText(id + 1, Fraction(byte * kPerStep));
  }
  // The radio of the first named colour equal to the colour, the mode, the
  // sliders and the previews.
  void Fill() {
    // The colour may equal no named one, so the old choice is cleared first and may be left with
    // no successor.
    SetItemStateRange(11, 29, 0);
    for (size_t i = 0; i < std::size(kNamed); ++i)
      if (colour_ == *kNamed[i]) {
        SetItemState(RadioOf(i), 1);
        // Stops at the first match, so no more than one radio is lit.
        break;
      }
    SetItemState(41, g_hsbMode ? 0 : 1);
    SetItemState(42, g_hsbMode ? 1 : 0);
    // "None" shows its three sliders at 0 whatever its bytes hold.
    const bool none = colour_ == colors::kNone;
    const Color& shown = g_hsbMode ? g_working : colour_;
    Slider(33, none ? 0 : shown.Red());
    Slider(35, none ? 0 : shown.Green());
    Slider(37, none ? 0 : shown.Blue());
    // The slider and the grey panel need a byte, while the text shows the unrounded level: 0.5
    // gives 127.5, so slider 128 and "0.50".
    const auto grey = uint8_t(std::lround(colour_.Gray() * 255.0));
    SetItemInt(39, grey);
    SetItemText(40, Fraction(colour_.Gray()));
    if (auto* p = dynamic_cast<GuiPanel*>(GetControl(30))) p->Fill(colour_);
    if (auto* p = dynamic_cast<GuiPanel*>(GetControl(31))) p->Fill(Color::FromBytes(grey, grey, grey, 0, 0));
    // The line is drawn straight into the panel's picture, two pixels short of either side, and
    // Show has to follow the drawing.
    if (auto* p = dynamic_cast<GuiPanel*>(GetControl(32))) {
      p->Picture().Fill(0xFFFFFF);
      const int y = p->Picture().Height() / 2;
      for (int x = 2; x < p->Picture().Width() - 2; ++x) p->Picture().SetPixel(x, y, 0);
      p->Show();
    }
  }

  // Refers to the creator's colour, which changes with each choice and not just on OK.
  Color& colour_;
};

}  // namespace

// Answers true and writes the colour on OK; on another result, or for a null pointer, it answers
// false and the caller's colour is untouched.
bool GetColorDialog(Color* colour) {
  if (!colour) return false;
  // The picker edits this copy, so Cancel needs no undoing. The mode is a global and stays as the
  // user left it, even after Cancel.
  Color working = *colour;
  ColorPicker picker(working);
  if (picker.RunModal(colour) != 1) return false;
  *colour = working;
  return true;
}
