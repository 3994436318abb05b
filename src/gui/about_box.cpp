/*
 * Draws an information window with a fixed layout and keeps at most one of it alive. ShowAboutBox
 * either raises the box held by TheBox or makes a new one and opens it. The constructor fills a
 * table of controls, and Open centres the window and puts an AboutPanel over its whole area. The
 * panel paints from that table and turns a click on OK, Enter or ESC into CloseRequested on the
 * box. CloseNow empties TheBox, which destroys box and panel together.
 */
#include "gui/about_box.h"

#include "base/app.h"
#include "base/system.h"
#include "gui/gui_manager.h"

namespace {

constexpr ColorRef kWhite = 0xFFFFFF;
constexpr ColorRef kBlack = 0x000000;
constexpr int32_t kMargin = 8;
constexpr int32_t kWidth = 1005 + 2 * kMargin;
constexpr int32_t kHeight = 160 + 2 * kMargin;

std::unique_ptr<AboutBox>& TheBox() {
  static std::unique_ptr<AboutBox> box;
  return box;
}

// The program's name with the version number to two decimals: "TERRAX 3.00".
String NameAndVersion() {
  return Identity().upperName + " " + DoubleToString(static_cast<double>(Identity().versionNumber), 2, 0, 0);
}

// Layout units to window pixels, with the margin added to the position but not to the size:
// At(260, 140, 80, 20) is {268, 148, 348, 168}.
PixelRect At(int32_t x, int32_t y, int32_t w, int32_t h) {
  return {x + kMargin, y + kMargin, x + kMargin + w, y + kMargin + h};
}

// The box's face: it draws the controls and takes the clicks and keys.
class AboutPanel : public GuiWindow {
 public:
  explicit AboutPanel(AboutBox& box) : GuiWindow(nullptr, kTakesFocus, window_kind::kControl), box_(box) {}

  int32_t HandleEvent(const GuiEvent& e) override {
    switch (e.code) {
      case event::kPaint:
        Draw();
        return 0;
      case event::kButtonUp: {
        const PixelRect ok = box_.OkRect();
        if (e.p1 >= ok.left && e.p1 < ok.right && e.p2 >= ok.top && e.p2 < ok.bottom) box_.CloseRequested();
        return 0;
      }
      case event::kKeyDown:
        if (e.p1 == 13 || e.p1 == key::kEscape) box_.CloseRequested();
        return 0;
      default:
        return GuiWindow::HandleEvent(e);
    }
  }

 private:
  void Draw() {
    const PixelSize s = Size();
    State().SetColor(kWhite);
    FillRect({0, 0, s.width, s.height});
    FontDesc dialog(0, 14, 0, 0);
    dialog.faceName = "MS Sans Serif";
    FontDesc large(0, dialog.height * 3 / 2, 0, FontDesc::kBold | FontDesc::kItalic);
    large.faceName = "Times New Roman";
    for (const AboutBox::Control& c : box_.Controls()) {
      const PixelRect& r = c.rect;
      switch (c.kind) {
        case AboutBox::kPanel:
          // The separators are black; the picture area stays empty.
          if (r.bottom - r.top <= 2) {
            State().SetColor(kBlack);
            FillRect(r);
          }
          break;
        case AboutBox::kStatic:
          if (c.text.IsEmpty()) break;
          SetFont(c.large ? large : dialog);
          State().SetColor(kBlack);
          State().SetTextAlign(0, 1);
          DrawText({(r.left + r.right) / 2, r.top}, c.text);
          break;
        case AboutBox::kButton:
          SetFont(dialog);
          State().SetColor(kBlack);
          DrawRect({r.left, r.top, r.right - 1, r.bottom - 1});
          State().SetTextAlign(1, 1);
          DrawText({(r.left + r.right) / 2, (r.top + r.bottom) / 2}, "OK");
          break;
      }
    }
  }

  AboutBox& box_;
};

}  // namespace

AboutBox::AboutBox() : GuiContentWindow(nullptr, "About " + NameAndVersion(), 0, window_kind::kControl) {
  controls_ = {
      {kStatic, 256, At(0, 0, 600, 20), NameAndVersion(), true},
      {kPanel, 258, At(0, 24, 600, 2), String()},
      {kStatic, 259, At(0, 30, 600, 15), "Explicit Finite-Difference Analysis of Soil and Rock in Three Dimensions"},
      {kStatic, 260, At(0, 45, 600, 15), String()},
      {kPanel, 261, At(0, 64, 600, 2), String()},
      {kStatic, 262, At(0, 70, 600, 15), "Version " + VersionString()},
      {kStatic, 263, At(0, 85, 600, 15), String()},
      {kStatic, 264, At(0, 100, 600, 15), String()},
      {kStatic, 265, At(0, 115, 600, 15), String()},
      {kPanel, 266, At(0, 134, 600, 2), String()},
      {kPanel, 267, At(605, 0, 400, 160), String()},
      {kButton, kOk, At(260, 140, 80, 20), "~OK"},
  };
}

// The panel holds a reference to the box, so it goes first, while the controls and the base window
// still exist.
AboutBox::~AboutBox() { panel_.reset(); }

String AboutBox::Text(int id) const {
  for (const Control& c : controls_)
    if (c.id == id) return c.text;
  return String();
}

// The same numbers as the button's row in the constructor: Draw uses that row and the click test
// uses this one, so a change to one must be made to the other.
PixelRect AboutBox::OkRect() const { return At(260, 140, 80, 20); }

void AboutBox::Open() {
  GuiManager* m = TheGuiManager();
  const PixelSize screen = m ? m->System().ScreenSize() : PixelSize{kWidth, kHeight};
  // The max keeps the corner on the screen when the screen is smaller than the box. On 1920 by
  // 1080 the 1021 by 176 box goes to left 449, top 452.
  const int32_t left = std::max(0, (screen.width - kWidth) / 2), top = std::max(0, (screen.height - kHeight) / 2);
  const PixelRect r{left, top, left + kWidth, top + kHeight};
  GuiContentWindow::Open(&r, false, false);
  panel_ = std::make_unique<AboutPanel>(*this);
  Adopt(*panel_);
  SetKeyboardWindow(panel_.get());
  Layout();
  Show();
  BringToTop();
  Invalidate();
}

void AboutBox::Layout() {
  if (panel_) panel_->SetRect({0, 0, Size().width, Size().height});
}

void AboutBox::CloseNow() {
  // The reset deletes this object, so nothing may touch a member after it. A box that TheBox does
  // not hold is left alone.
  if (TheBox().get() == this) TheBox().reset();
}

void ShowAboutBox() {
  if (!TheGuiManager()) return;
  if (AboutBox* box = TheBox().get()) {
    box->Show();
    box->BringToTop();
    return;
  }
  // Stored before it is opened, so that a CloseNow or OpenAboutBox during Open already finds it.
  TheBox() = std::make_unique<AboutBox>();
  TheBox()->Open();
}

AboutBox* OpenAboutBox() { return TheBox().get(); }
