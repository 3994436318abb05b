/*
 * Puts the command language's console on a window: it stands in as the stream's device while open,
 * shows written text in a pane and reads lines from a prompt below it. Typed text takes a detour:
 * the prompt's control event reaches HandleEvent, which queues the line, and ReadLine takes it
 * from the queue while pumping events. The window's place is kept in the device base as fractions
 * of the manager's area, so it can pass between devices. Open must run before the window can be
 * placed or read from.
 */
#include "gui/gui_terminal.h"

#include "base/app.h"
#include "base/stream.h"
#include "gui/gui_manager.h"
#include "platform/terminal_device.h"

GuiTerminal::GuiTerminal(ConsoleStream& stream, const String& title, int capacity)
    : GuiContentWindow(nullptr, title, kStyle, window_kind::kCommandWindow),
      stream_(stream),
      prompt_(Identity().prompt),
      pane_(capacity, 0) {}

GuiTerminal::~GuiTerminal() {
  // If another device has taken over the stream since, it stays in place and the placement is not
  // handed back.
  if (stream_.Device() == this) {
    if (previous_) {
      double placement[4];
      GetPlacement(placement);
      previous_->SetPlacement(placement);
    }
    stream_.SetDevice(previous_);
  }
  if (GuiManager* m = TheGuiManager(); m && m->CommandWindow() == this) m->SetCommandWindow(nullptr);
}

void GuiTerminal::Open(const PixelRect* rect) {
  GuiContentWindow::Open(nullptr, false);
  prompt_.Create(*this, this);
  pane_.Create(*this, this);
  prompt_.SetPrompt(Identity().prompt);
  // Read before SetDevice replaces it. The qualified SetPlacement below only stores the fractions;
  // the override would move the window, whose handle may already exist.
  previous_ = stream_.Device();
  if (previous_) {
    double placement[4];
    previous_->GetPlacement(placement);
    ConsoleDevice::SetPlacement(placement);
  }
  stream_.SetDevice(this);
  GuiManager* m = TheGuiManager();
  if (m) m->SetCommandWindow(this);
  if (rect) {
    SetOuterRect(*rect);
  } else if (m) {
    const PixelSize area = m->AreaSize();
    const int32_t w = Screen().TextWidth("x") > 0 ? Screen().TextWidth("x") : 8, h = pane_.LineHeight();
    // With an area of 1280 by 800, w = 8 and h = 16, the window is 704 by 400 with its corner at
    // 288, 200.
    const PixelRect r{area.width / 2 - 88 * w / 2, area.height / 2 - 25 * h / 2, 0, 0};
    SetOuterRect({r.left, r.top, r.left + 88 * w, r.top + 25 * h});
  }
  const PixelSize client = m ? m->System().ClientSize(Handle()) : PixelSize{};
  SetSize(client.width, client.height);
  Screen().Resize(client.width, client.height);
  Layout();
  Show();
  SetKeyboardWindow(&prompt_);
  BringToTop();
  RecordPlacement();
  if (m) m->Flush();
}

void GuiTerminal::Layout() {
  const PixelSize s = Size();
  const int32_t h = prompt_.FontHeight();
  // For a font height of 16 the band is 24: in a client height of 400 the prompt starts at 376 and
  // the pane ends at 375.
  const int32_t band = 3 * h / 2;
  prompt_.SetRect({0, s.height - band, s.width, s.height});
  pane_.SetRect({0, 0, s.width, std::max(0, s.height - band - 1)});
}

void GuiTerminal::Paint() {
  // A cleared raster: the pane and the prompt line draw over it.
  Screen().Clear();
  GuiContentWindow::Paint();
}

void GuiTerminal::BeforePresent() { pane_.DrawPending(); }

void GuiTerminal::RecordPlacement() {
  GuiManager* m = TheGuiManager();
  if (!m || !Handle()) return;
  const PixelRect r = OuterRect();
  const PixelSize area = m->AreaSize();
  // An empty area would make the divisions below meaningless, so the last placement stays.
  if (area.width <= 0 || area.height <= 0) return;
  const double w = area.width, h = area.height;
  const double placement[4] = {r.left / w, r.top / h, r.right / w, r.bottom / h};
  ConsoleDevice::SetPlacement(placement);
}

void GuiTerminal::SetPlacement(const double rect[4]) {
  GuiManager* m = TheGuiManager();
  if (!m || !Handle()) {
    ConsoleDevice::SetPlacement(rect);
    return;
  }
  const PixelSize area = m->AreaSize();
  SetOuterRect({int32_t(area.width * rect[0]), int32_t(area.height * rect[1]), int32_t(area.width * rect[2]),
                int32_t(area.height * rect[3])});
  // The cast to whole pixels drops fractions, so the placement is computed again from the window:
  // 0.3335 of 1000 becomes 333 and is kept as 0.333.
  RecordPlacement();
  m->PaintPump();
}

void GuiTerminal::Write(const char* text) { pane_.Write(text); }

int GuiTerminal::GetKey() {
  GuiManager* m = TheGuiManager();
  if (!m) return 0;
  m->RefreshCursor();
  const int key = m->WaitForKey();
  m->SetCursorShape(5);
  return key;
}

bool GuiTerminal::KeyPressed(int key) {
  GuiManager* m = TheGuiManager();
  return m && m->KeyPressedThenPaint(key);
}

bool GuiTerminal::ReadLine(std::string& line, const char* prompt, const char* initial) {
  GuiManager* m = TheGuiManager();
  if (m) m->RefreshCursor();
  prompt_.SetPrompt(String(prompt ? prompt : ""));
  prompt_.SetText(String(initial ? initial : ""));
  for (;;) {
    int key = 0;
    // The queue is looked at before waiting, so a line already there returns without needing an
    // event.
    if (TakeQueuedLine(line, key)) {
      if (m) m->SetCursorShape(5);
      return true;
    }
    if (!m) return false;
    // The user closing the program ends the input.
    if (m->GetInputEvent().code == event::kQuitRequest) return false;
  }
}

void GuiTerminal::SetTitle(const char* text) {
  ConsoleDevice::SetTitle(text);
  SetWindowTitle(String(text ? text : ""));
}

std::string GuiTerminal::GetTitle() const { return GetFrameText().str(); }

void GuiTerminal::RestoreTitle() {
  ConsoleDevice::RestoreTitle();
  RestoreWindowTitle();
}

int32_t GuiTerminal::HandleEvent(const GuiEvent& e) {
  switch (e.code) {
    case event::kControl:
      if (e.p1 != GuiEditPrompt::kId) break;
      if (e.p2 == GuiEditPrompt::kEscaped) {
        // Escape queues the text but leaves it in the prompt; Enter also clears it.
        QueueCommandLine(prompt_.GetText().c_str(), 27);
      } else if (e.p2 == GuiEditPrompt::kEntered) {
        QueueCommandLine(prompt_.GetText().c_str(), 13);
        prompt_.SetText(String());
      }
      return 0;
    case event::kFocusGained:
    case event::kMdiActivated:
      prompt_.SetFocus();
      return 0;
    case event::kSizeQuery:
      return 0;
    case event::kMoved:
    case event::kResized:
      RecordPlacement();
      return 0;
    case event::kClose:
      // The command window stays while the program runs.
      return 1;
    case event::kMenuInit:
    case event::kMenuCommand:
      if (menuHandler_) return menuHandler_(*this, e);
      break;
    case event::kKeyDown:
    case event::kKeyUp:
    case event::kChar:
      // Keys that reach the outer window are passed on, so typing still lands in the prompt.
      return prompt_.HandleEvent(e);
    default:
      break;
  }
  return GuiContentWindow::HandleEvent(e);
}
