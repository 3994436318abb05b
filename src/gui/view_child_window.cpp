#include "gui/view_child_window.h"

#include "base/except.h"
#include "gui/gui_manager.h"
#include "gui/view_menu.h"

ViewChildWindow::ViewChildWindow(ViewPort& view)
    : GuiContentWindow(nullptr, String(), kStyle, window_kind::kViewChild), view_(view) {
  SetMenu(std::make_unique<GuiMenu>(GuiMenu::kBarOwner, ViewMenuRecords()));
}

ViewChildWindow::~ViewChildWindow() {
  if (view_.Surface() == &Surface()) view_.SetSurface(nullptr);
}

PixelRect ViewChildWindow::OuterFor(const double rect[4]) const {
  double r[4] = {rect[0], rect[1], rect[2], rect[3]};
  if (r[0] >= r[2] || r[1] >= r[3]) {
    r[0] = 0;
    r[1] = 0;
    r[2] = 1.0;
    r[3] = 0.75;
  }
  const PixelSize area = TheGuiManager()->AreaSize();
  const double w = area.width, h = area.height;
  return {int32_t(r[0] * w), int32_t(r[1] * h), int32_t(r[2] * w), int32_t(r[3] * h) - 1};
}

void ViewChildWindow::Create() {
  view_.SetSurface(&Surface());
  const PixelRect outer = OuterFor(view_.WindowRect());
  Open(&outer, false);
  SetWindowTitle("View " + view_.Id().ToString());
  RecordPlacement();
}

void ViewChildWindow::RecordPlacement() {
  GuiManager* m = TheGuiManager();
  if (!m || !Handle()) return;
  const PixelRect r = OuterRect();
  const PixelSize area = m->AreaSize();
  if (area.width <= 0 || area.height <= 0) return;
  const double w = area.width, h = area.height;
  const double placement[4] = {r.left / w, r.top / h, r.right / w, r.bottom / h};
  view_.RecordWindowRect(placement);
}

void ViewChildWindow::Layout() {
  if (view_.Surface() != &Surface()) return;
  view_.Arrange();
}

void ViewChildWindow::Raise() {
  Show();
  BringToTop();
  SetKeyboardWindow(this);
  Invalidate();
  if (GuiManager* m = TheGuiManager()) m->Flush();
}

void ViewChildWindow::Place(const double rect[4]) {
  SetOuterRect(OuterFor(rect));
  RecordPlacement();
}

bool ViewChildWindow::CanHandleNow(const ::NativeEvent&) const { return !view_.Busy(); }

void ViewChildWindow::Paint() {
  // The drawing window's paint regenerates the whole view, its caption and titles too.
  if (ViewWindow* drawing = view_.DrawingWindow()) {
    GuiEvent paint;
    paint.code = event::kPaint;
    drawing->DefaultHandling(paint);
  }
}

void ViewChildWindow::NativeEvent(const ::NativeEvent& e) {
  const int shape = Pointer().shape;
  GuiContentWindow::NativeEvent(e);
  GuiManager* m = TheGuiManager();
  if (!m) return;
  if (Pointer().shape != shape) m->SetCursorShape(Pointer().shape);
  // While an inner window holds the mouse (a rubber band, a border drag),
  // the native window takes every mouse event, also beyond its edges.
  WindowSystem& ws = m->System();
  if (Pointer().capture && ws.Capture() != Handle())
    ws.SetCapture(Handle());
  else if (!Pointer().capture && ws.Capture() == Handle())
    ws.SetCapture(nullptr);
}

int32_t ViewChildWindow::HandleEvent(const GuiEvent& e) {
  ViewWindow* drawing = view_.DrawingWindow();
  switch (e.code) {
    case event::kKeyDown: {
      if (e.p1 == 13 || e.p1 == key::kEscape) {
        // The keyboard goes back to the command window.
        if (GuiManager* m = TheGuiManager(); m && m->CommandWindow()) m->CommandWindow()->SetFocus();
        return 0;
      }
      const int mask = view_.OnKey(e.p1);
      if (mask != 0) {
        view_.Regenerate(mask, String());
        return 0;
      }
      // A key the view does not use may be a menu's accelerator.
      return DefaultHandling(e);
    }
    case event::kResized:
      // The view was laid out on the new size (Layout); the next paint of the drawing is a full one.
      if (drawing) drawing->DefaultHandling(e);
      RecordPlacement();
      return 0;
    case event::kMoved:
      if (drawing) drawing->DefaultHandling(e);
      RecordPlacement();
      return 0;
    case event::kMenuInit:
    case event::kMenuCommand: {
      const int32_t taken = view_.ForwardMenuEvent(e);
      // The view window's own commands (the zoom) when the view took none.
      if (taken == 0 && drawing) return drawing->DefaultHandling(e);
      return taken;
    }
    default:
      return GuiContentWindow::HandleEvent(e);
  }
}

void ViewChildWindow::CloseNow() { view_.Close(); }

std::unique_ptr<ViewFrame> MakeViewChildWindow(ViewPort& view) {
  if (!TheGuiManager()) throw GuiExcept("Window failed to create");
  auto window = std::make_unique<ViewChildWindow>(view);
  try {
    window->Create();
  } catch (...) {
    view.SetSurface(nullptr);
    throw;
  }
  return window;
}

void InstallViewWindows() {
  // The menu records are checked once, before any view needs them.
  GuiMenu check(GuiMenu::kBarOwner, ViewMenuRecords());
  SetViewFrameMaker(&MakeViewChildWindow);
  SetViewMenuHandler(&ViewWindowCommand);
}
