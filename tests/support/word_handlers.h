// Handlers of the program's command words for one test's life. The word
// tables are the process's: the subsystems that one test installs stay
// installed for the tests after it, so a test that needs a word answered
// otherwise (or not at all) sets it here, and the handlers before come back
// when this goes.
#pragma once

#include <functional>
#include <type_traits>
#include <vector>

#include "base/command_table.h"

class WordHandlers {
 public:
  WordHandlers() = default;
  WordHandlers(const WordHandlers&) = delete;
  WordHandlers& operator=(const WordHandlers&) = delete;
  ~WordHandlers() {
    for (auto undo = undo_.rbegin(); undo != undo_.rend(); ++undo) (*undo)();
  }

  // The word of the table named `table` answered by `handler` (null: not at
  // all), through the table's install function.
  template <class Handler>
  void Set(const char* table, void (*install)(const char*, Handler), const char* word,
           std::type_identity_t<Handler> handler) {
    const auto* words = static_cast<const CommandTable<Handler>*>(FindCommandTable(table));
    const Handler before = words->HandlerOf(word);
    install(word, handler);
    undo_.push_back([install, word, before] { install(word, before); });
  }

 private:
  std::vector<std::function<void()>> undo_;
};
