// The command window of a windowed run: the terminal of the command
// language. Everything the program writes goes into its text pane; a line
// typed at its prompt line goes into the command-line queue (as menus and
// dialogs will put theirs), and the command loop's line input takes lines
// from that queue, running the window pumps while it is empty.
#pragma once

#include <memory>
#include <string>

#include "gui/edit_prompt.h"
#include "gui/gui_window.h"
#include "gui/text_pane.h"
#include "platform/console_device.h"

class ConsoleStream;

class GuiTerminal : public GuiContentWindow, public ConsoleDevice {
 public:
  static constexpr uint32_t kStyle = 0xFA32;
  static constexpr int kCapacity = 50;

  GuiTerminal(ConsoleStream& stream, const String& title = "Command Window", int capacity = kCapacity);
  // The stream gets its device back; its placement goes with it.
  ~GuiTerminal() override;

  // The window (at the rectangle, else 88 average characters by 25 lines in
  // the middle of the area), the prompt line and the pane; the stream
  // writes here from now on.
  void Open(const PixelRect* rect);

  void Write(const char* text) override;
  int GetKey() override;
  bool KeyPressed(int key) override;
  bool ReadLine(std::string& line, const char* prompt, const char* initial) override;
  const char* Name() const override { return "GUI Terminal"; }
  bool Paginates() const override { return true; }
  bool IsTerminal() const override { return true; }
  void SetPlacement(const double rect[4]) override;
  void SetTitle(const char* text) override;
  std::string GetTitle() const override;
  void RestoreTitle() override;

  int32_t HandleEvent(const GuiEvent& event) override;
  void Layout() override;
  void BeforePresent() override;
  void Paint() override;

  GuiTextPane& Pane() { return pane_; }
  GuiEditPrompt& PromptLine() { return prompt_; }
  ConsoleStream& Stream() const { return stream_; }
  // What the window's menu events (opening, choosing) go to.
  void SetMenuHandler(GuiEventHandler handler) { menuHandler_ = std::move(handler); }

 private:
  // The placement from where the window really is.
  void RecordPlacement();

  ConsoleStream& stream_;
  GuiEventHandler menuHandler_;
  ConsoleDevice* previous_ = nullptr;
  GuiEditPrompt prompt_;
  GuiTextPane pane_;
};
