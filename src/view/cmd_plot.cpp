// PLOT: views made, chosen, listed, copied, renamed and deleted; hardcopies,
// exported settings; plot mode; and the item sub-commands of the current view.
#include "base/command.h"
#include "base/file.h"
#include "base/message.h"
#include "base/stream.h"
#include "devices/output_devices.h"
#include "model/zolt_value.h"
#include "view/view_manager.h"

namespace {

enum PlotWord {
  kCreate,
  kRemove,
  kCurrentWord,
  kPrint,
  kPlot,
  kQuit,
  kStop,
  kShow,
  kClose,
  kHardcopy,
  kCopy,
  kDestroy,
  kRename,
  kExport,
  kClipboard,
  kExtract
};
const KeywordTable<PlotWord> kPlotWords{
    {"create", kCreate}, {"remove", kRemove},     {"current", kCurrentWord}, {"print", kPrint},
    {"plot", kPlot},     {"quit", kQuit},         {"stop", kStop},           {"show", kShow},
    {"close", kClose},   {"hardcopy", kHardcopy}, {"copy", kCopy},           {"destroy", kDestroy},
    {"rename", kRename}, {"export", kExport},     {"clipboard", kClipboard}, {"extract", kExtract}};
// What PLOT COPY copies.
enum class CopyWhat { kItems, kSettings, kBoth };
const KeywordTable<CopyWhat> kCopyWords{
    {"items", CopyWhat::kItems}, {"settings", CopyWhat::kSettings}, {"both", CopyWhat::kBoth}};
// What PLOT PRINT lists.
enum class ListWord { kList, kView, kItems, kInformation };
const KeywordTable<ListWord> kListWords{{"list", ListWord::kList},
                                        {"view", ListWord::kView},
                                        {"items", ListWord::kItems},
                                        {"information", ListWord::kInformation}};

ViewNotFoundExcept NotFound(const ViewId& id) {
  return ViewNotFoundExcept(FormatText("ViewPort %1 not found", id.ToString().c_str()));
}

}  // namespace

// An empty prefix means plot mode is off. It is left that way, so a single PLOT command does not
// switch the mode on.
void ViewPortManager::UpdatePrompt(CommandType& interp) const {
  if (interp.CommandPrefix().IsEmpty() || !current_) return;
  interp.SetCommandPrefix("plot", MessageText("Plot %s>", current_->Id().ToString()));
}

// Looks ahead for a view's identity without claiming it. Parsing moves a copy of the token index,
// and the copy is stored back only when the identity names an existing view. Otherwise the words
// stay for the caller to read and the current view is the answer, which may be null.
ViewPort* ViewPortManager::OptionalView(CommandType& interp) {
  ViewId id;
  int at = interp.TokenIndex();
  // Starting from a failure code means that an exception swallowed below ends at the current view.
  int code = CommandType::kConvert;
  try {
    code = id.Parse(interp, &at);
  } catch (const MemExcept&) {
    // Lack of memory and the user's interrupt are caught ahead of the general handler, which would
    // otherwise take them for a word that is no identity.
    throw;
  } catch (const ESCInterrupt&) {
    throw;
  } catch (const KWRExcept& e) {
    // A word the scripting level cannot take as a number (an array's name)
    // is no identity here; it is given back like any other.
    if (e.IsFatal()) throw;
  }
  if (code == CommandType::kOk) {
    if (ViewPort* view = FindView(id)) {
      interp.TokenIndex() = at;
      return view;
    }
  }
  return current_;
}

// Unlike OptionalView this consumes the identity and throws when no view has it, so callers can
// use the reference without a test.
ViewPort& ViewPortManager::NamedView(CommandType& interp) {
  ViewId id;
  id.Get(interp);
  ViewPort* view = FindView(id);
  if (!view) throw NotFound(id);
  return *view;
}

void ViewPortManager::PlotCommand(CommandType& interp) {
  // PLOT alone toggles plot mode: a prefix that is set is cleared, otherwise one is set from the
  // current view. Without a current view the mode cannot be entered.
  if (!interp.HasToken()) {
    if (!interp.CommandPrefix().IsEmpty())
      interp.SetCommandPrefix(String(), String());
    else if (current_)
      interp.SetCommandPrefix("plot", MessageText("Plot %s>", current_->Id().ToString()));
    return;
  }
  // Set once a plot word has been recognised. From then on unknown text is an error and no longer
  // a list of items.
  bool matched = false;
  for (;;) {
    // The current view's item sub-commands get the first try in each round, ahead of the plot
    // words. When they accept the text the whole command is over.
    if (current_ && current_->EditItems(interp) == CommandType::kOk) return;
    PlotWord word = kCreate;
    const int code = interp.MatchKeyword(kPlotWords, word);
    if (code == CommandType::kMissing) return;
    if (code != CommandType::kOk) {
      if (matched || !base_) interp.ThrowParamError(code);
      // Items alone: the base view shows them.
      std::unique_ptr<ViewPort> scratch = CreateView(0);
      // The items are built in a scratch view first, so the base view keeps its old items when the
      // text turns out to be wrong.
      if (!scratch->AddItems(interp)) interp.ThrowParamError(code);
      // Items are copied and settings are not, so the base view keeps its own settings.
      base_->CopySettings(*scratch, true, false);
      base_->OpenAndWait(interp);
      return;
    }
    matched = true;
    switch (word) {
      case kCreate: {
        ViewId id;
        id.Get(interp);
        CreateUserView(id);
        break;
      }
      case kRemove:
      case kDestroy: {
        ViewId id;
        id.Get(interp);
        DeleteView(id);
        break;
      }
      case kCurrentWord:
        // NamedView throws before the assignment, so an unknown identity leaves the current view
        // as it was.
        current_ = &NamedView(interp);
        break;
      case kPrint:
        List(interp);
        break;
      // A repeated "plot" is passed over, so a line that spells the word out still works when the
      // prefix already stands for it.
      case kPlot:
        break;
      case kQuit:
      case kStop:
        // UpdatePrompt at the end of the round sees the empty prefix and does not set it again.
        interp.SetCommandPrefix(String(), String());
        break;
      case kShow:
      case kClose: {
        // A word that follows must name an existing view, or NamedView throws. Only the bare
        // command falls back to the current view.
        ViewPort* view = interp.HasToken() ? &NamedView(interp) : current_;
        if (!view) break;
        if (word == kShow)
          view->OpenAndWait(interp);
        else
          view->Close();
        break;
      }
      case kHardcopy: {
        ViewPort* view = OptionalView(interp);
        if (!view) break;
        // The hardcopy is made from a temporary view, which lasts to the end of this case, so
        // Hardcopy can read the rest of its options from the line meanwhile.
        TempHardcopyView temp(*this, view);
        temp.View().Hardcopy(interp);
        break;
      }
      case kClipboard: {
        ViewPort* view = OptionalView(interp);
        if (!view) break;
        TempHardcopyView temp(*this, view);
        temp.View().Clipboard(interp);
        break;
      }
      case kCopy: {
        // The source must exist already, while a missing destination is created below.
        ViewPort& source = NamedView(interp);
        ViewId id;
        id.Get(interp);
        ViewPort* destination = FindView(id);
        if (!destination) {
          CreateUserView(id);
          destination = FindView(id);
          if (!destination) throw ViewExcept("Error creating view");
        }
        // Without a following word both parts are copied. "items" makes the two arguments of
        // CopySettings true and false, "settings" makes them false and true.
        CopyWhat what = CopyWhat::kBoth;
        interp.MatchKeyword(kCopyWords, what);
        // A view copied onto itself keeps what it has.
        if (destination != &source)
          destination->CopySettings(source, what != CopyWhat::kSettings, what != CopyWhat::kItems);
        break;
      }
      case kRename: {
        ViewPort& view = NamedView(interp);
        ViewId id;
        id.Get(interp);
        // Under the temporary view's name the view would stop every
        // hardcopy, clipboard copy and movie frame that came after.
        CheckUserId(id);
        view.SetId(id);
        break;
      }
      case kExport:
        Export(interp);
        break;
      case kExtract:
        Extract(interp);
        break;
      default:
        break;
    }
    // Done after each word, because create, destroy, current and rename can all change the name
    // the prompt shows.
    UpdatePrompt(interp);
  }
}

void ViewPortManager::List(CommandType& interp) {
  ListWord word = ListWord::kList;
  const int code = interp.MatchKeyword(kListWords, word);
  // A missing word is accepted and leaves the default, the list of views. An unrecognised one is
  // an error.
  if (code != CommandType::kOk && code != CommandType::kMissing) interp.ThrowParamError(code);
  PageGuard guard(interp);
  switch (word) {
    case ListWord::kList:
      interp << "    View Listing (==> Indicated current View)\n    ------------\n";
      for (LinkListNode* node : views_) {
        auto* view = static_cast<ViewPort*>(node);
        interp << (view == current_ ? "==> " : "    ") << view->Id().ToString() << "\n";
      }
      break;
    case ListWord::kView: {
      ViewPort* view = interp.HasToken() ? &NamedView(interp) : current_;
      if (view) view->List(interp);
      break;
    }
    case ListWord::kItems: {
      // A number lists that item's settings; without one, the list of items.
      int32_t n = 0;
      if (interp.HasToken() && interp.CheckNonNegInt(&n) == CommandType::kOk) {
        // Without a current view a number gives the same "not found" error as a number that no
        // item has.
        PlotItem* item = current_ ? current_->Items().At(n) : nullptr;
        if (!item) throw ViewExcept(FormatText("PlotItem %1 not found", std::to_string(n).c_str()));
        item->List(interp);
      } else if (current_) {
        current_->ListItems(interp);
      }
      break;
    }
    case ListWord::kInformation:
      // The terminal stands for the screen.
      interp << "\nScreen Device Information...\n----------------------------\n";
      interp << " Name: Windows 3.11 video driver\n";
      interp << "\nHardcopy Device Information...\n-----------------------------\n";
      TheOutputDevices().Hardcopy().List(interp);
      break;
  }
}

void ViewPortManager::Export(CommandType& interp) {
  int word = 0;
  ViewPort* view = current_;
  // "file" is tried before a view's identity, so "export file a.dat" writes the current view. In
  // "export 2 file a.dat" this try fails, view 2 is read, and "file" is matched on the second try.
  // Without "file" the settings go to the interpreter's output.
  if (interp.MatchKeyword("file ", word) != CommandType::kOk) {
    view = OptionalView(interp);
    if (interp.MatchKeyword("file ", word) != CommandType::kOk) {
      if (view) view->ExportSettings(interp);
      return;
    }
  }
  if (!view) return;
  const String name = interp.GetFileName("dat");
  File file(name, File::kOut | interp.GetFileMode());
  interp.ConfirmOverwrite(file, false);
  // The settings are collected in memory and then written in one call, after the overwrite
  // question has been dealt with.
  StringOStream text;
  view->ExportSettings(text);
  WriteFileContents(file, text.c_str(), size_t(text.Length()));
}

void ViewPortManager::Extract(CommandType& interp) {
  ViewPort* view = OptionalView(interp);
  if (!view) return;
  // The scripting level answers a pointer parameter that names an array
  // with the array and the kind of an array value.
  ZoltArray* arrays[4] = {nullptr, nullptr, nullptr, nullptr};
  // Each of the four parameters must be a non-null pointer of the array kind. All are checked
  // before the view is touched, so a bad one leaves it unchanged.
  for (ZoltArray*& array : arrays) {
    void* pointer = nullptr;
    uint32_t kind = 0;
    if (interp.CheckPointer(&pointer, &kind) != CommandType::kOk || kind != ZoltValue::kArray || !pointer)
      throw ViewExcept("Four valid ZOLT arrays must be specified.");
    array = static_cast<ZoltArray*>(pointer);
  }
  // The first array sets the length that the other three must match. That one count is passed on
  // for all four.
  const uint32_t count = arrays[0]->Count();
  for (ZoltArray* array : arrays)
    if (array->Count() != count) throw ViewExcept("All four ZOLT arrays must be the same length.");
  view->SetArrays(arrays, int32_t(count));
  view->SetExtracting(true);
  // The destructor switches extracting off on every way out, also when Regenerate throws. Without
  // it the view's later redraws would still run in extracting mode.
  struct Done {
    ViewPort* view;
    ~Done() { view->SetExtracting(false); }
  } done{view};
  view->Regenerate(ViewPort::kAll, String());
}
