/*
 * Keeps the views in one list that owns them, while the current and base pointers only refer into
 * it and must be mended whenever a view goes. New views come from the virtual CreateView, both for
 * commands and for restored files, so a derived manager decides their class. A saved list comes
 * back in two stages: Restore reads the views and two indices, then Relink turns the indices into
 * pointers. During a calculation the step participant asks for movie frames, and each is drawn by
 * a temporary copy of the current view.
 */
#include "view/view_manager.h"

#include "base/app.h"
#include "base/command.h"
#include "base/message.h"
#include "base/savestream.h"
#include "devices/output_devices.h"
#include "model/calc_module.h"
#include "model/model.h"
#include "model/model_interpreter.h"
#include "model/step_participant.h"

namespace {

const char* const kTemporaryName = "Olvena Temporary Hardcopy View";

// Whether the movie device of the movie type records a movie now.
bool MovieRecording() { return TheOutputDevices().MovieRecording(); }

}  // namespace

LinkListNode* ViewPortList::Create(uint32_t typeCode) { return manager_.CreateView(typeCode).release(); }

// No base view is made here, since a virtual call in this constructor would not reach a derived
// CreateView. ModelViewManager calls Reset from its own constructor, where its override is in
// force.
ViewPortManager::ViewPortManager() : views_(*this) {}

ViewPortManager::~ViewPortManager() { views_.Clear(); }

std::unique_ptr<ViewPort> ViewPortManager::CreateView(uint32_t typeCode) {
  return std::make_unique<ViewPort>(typeCode);
}

ViewPort* ViewPortManager::FindView(const ViewId& id) const {
  for (LinkListNode* node : views_) {
    auto* view = static_cast<ViewPort*>(node);
    if (view->Id().Equals(id)) return view;
  }
  return nullptr;
}

ViewPort* ViewPortManager::ViewAt(uint32_t index) const {
  // The index counts down as nodes pass: 2 skips two views and returns the third. An index past
  // the end gives null.
  for (LinkListNode* node : views_)
    if (index-- == 0) return static_cast<ViewPort*>(node);
  return nullptr;
}

ViewPort& ViewPortManager::CreateNamed(const ViewId& id) {
  if (FindView(id)) throw ViewExcept(MessageText("ViewPort %s already exists", id.ToString()));
  std::unique_ptr<ViewPort> view = CreateView(0);
  view->SetId(id);
  ViewPort* made = view.release();
  views_.Append(made);
  current_ = made;
  return *made;
}

void ViewPortManager::CheckUserId(const ViewId& id) {
  if (id.HasName() && id.Name() == kTemporaryName)
    throw ViewExcept(MessageText("View name %s is kept for hardcopies", id.Name()));
}

ViewPort& ViewPortManager::CreateUserView(const ViewId& id) {
  CheckUserId(id);
  return CreateNamed(id);
}

void ViewPortManager::DeleteView(const ViewId& id) {
  ViewPort* view = FindView(id);
  if (!view) throw ViewNotFoundExcept(FormatText("ViewPort %1 not found", id.ToString().c_str()));
  if (view == base_) throw ViewExcept("Cannot delete view Base/0");
  Delete(view);
}

void ViewPortManager::Delete(ViewPort* view) {
  // current_ falls back to the base view before its target is deleted. base_ is not mended, so
  // callers must refuse the base view themselves.
  if (view == current_) current_ = base_;
  views_.Remove(view);
  delete view;
}

void ViewPortManager::DeleteIfListed(ViewPort* view) noexcept {
  if (!view || view == base_) return;
  const LinkListNode* node = view;
  for (const LinkListNode* n : views_) {
    if (n != node) continue;
    Delete(view);
    // The iterator stands on the node just deleted, so the loop must end here.
    return;
  }
}

void ViewPortManager::Reset() {
  current_ = base_ = nullptr;
  views_.Clear();
  base_ = &CreateNamed(ViewId("Base", 0));
  // A movie being recorded ends with the model it showed; so does an AVI
  // movie that SET MOVIE DCX left open when it chose the other device. A
  // movie that cannot be completed is reported, and the reset goes on: NEW
  // and RESTORE clear the model whatever becomes of the movie's file.
  OutputDevices& devices = TheOutputDevices();
  const auto endMovie = [this] {
    try {
      base_->MovieEnd();
    } catch (const KWRExcept& e) {
      if (e.IsFatal()) throw;
      auto* app = dynamic_cast<GuiApplication*>(TheApplication());
      if (CommandType* out = app ? app->Interpreter() : nullptr) out->ReportError(e);
    }
  };
  if (devices.Movie() != OutputDevices::kNoMovie) endMovie();
  // With DCX chosen both movies are ended, its own above and AVI here; with AVI chosen the first
  // call was enough; with no movie only this one runs.
  if (devices.Movie() != OutputDevices::kAviMovie) {
    devices.SetMovieType(OutputDevices::kAviMovie);
    endMovie();
  }
  devices.SetMovieType(OutputDevices::kNoMovie);
}

void ViewPortManager::NotifyAll(uint32_t code, const String& text) {
  if (!animation_) return;
  // An ESCInterrupt from one view's Update ends the loop, and the views after it are not told.
  for (LinkListNode* node : views_) static_cast<ViewPort*>(node)->Update(int32_t(code), text);
}

void ViewPortManager::ForEachView(int32_t value) {
  for (LinkListNode* node : views_) static_cast<ViewPort*>(node)->NotifyItems(value);
}

bool ViewPortManager::RefreshCurrent() {
  if (!current_) return false;
  const uint32_t interval = current_->MovieQuery();
  return MovieRecording() && interval != 0;
}

void ViewPortManager::HardcopyCurrent(uint32_t step) {
  if (!current_ || !MovieRecording()) return;
  const uint32_t interval = current_->MovieQuery();
  // The zero test comes first, as a modulus by zero is undefined. With an interval of 50, step 200
  // gives a frame and step 210 does not.
  if (interval == 0 || step % interval != 0) return;
  // MovieSnap points a view's surface at the movie canvas and leaves it there, so it is done on a
  // copy, which goes at the end of the scope even when drawing throws.
  TempHardcopyView temp(*this);
  temp.View().MovieSnap();
}

// ---------------------------------------------------------------------------
// The save section

void ViewPortManager::Save(SaveStream& s) const {
  // The numbering must precede both the list and the SaveIndex calls; 0 then stands for no view.
  const_cast<ViewPortList&>(views_).Number();
  views_.Save(s);
  s.WriteU32(current_ ? current_->SaveIndex() : 0);
  s.WriteU32(base_ ? base_->SaveIndex() : 0);
}

void ViewPortManager::Restore(SaveStream& s) {
  current_ = base_ = nullptr;
  views_.Restore(s);
  savedCurrent_ = s.ReadU32();
  savedBase_ = s.ReadU32();
  // Indices run from 1, with 0 for none, so one equal to the count is still valid.
  if (savedCurrent_ > views_.Count() || savedBase_ > views_.Count()) s.ReadFailure();
}

void ViewPortManager::Relink() {
  views_.RemapAll();
  base_ = static_cast<ViewPort*>(views_.GetByIndex(savedBase_));
  current_ = static_cast<ViewPort*>(views_.GetByIndex(savedCurrent_));
  views_.ReleaseIndexArray();
  savedBase_ = savedCurrent_ = 0;
  // Files saved before there were views have none: the base view is made anew.
  if (!base_) base_ = FindView(ViewId("Base", 0));
  if (!base_) {
    // CreateNamed makes its view current, so a current view that was restored is put aside and set
    // again.
    ViewPort* current = current_;
    base_ = &CreateNamed(ViewId("Base", 0));
    if (current) current_ = current;
  }
  if (!current_) current_ = base_;
}

// ---------------------------------------------------------------------------

TempHardcopyView::TempHardcopyView(ViewPortManager& manager, ViewPort* source)
    : manager_(manager), previous_(manager.Current()) {
  if (!source) source = previous_;
  ViewId id;
  id.SetName(kTemporaryName);
  // CreateNamed refuses a duplicate, so one manager can hold one temporary view at a time.
  view_ = &manager.CreateNamed(id);
  if (source) view_->CopySettings(*source, true, true);
}

// No allocation here: the view goes by its pointer, not by its name.
TempHardcopyView::~TempHardcopyView() {
  manager_.DeleteIfListed(view_);
  // Deleting the current view makes the base view current, so the earlier one is set after that.
  manager_.SetCurrent(previous_);
}

// ---------------------------------------------------------------------------

ModelViewManager::ModelViewManager(Model& model) : model_(model) { Reset(); }

std::unique_ptr<ViewPort> ModelViewManager::CreateView(uint32_t typeCode) {
  return std::make_unique<ModelView>(model_, typeCode);
}

void ModelViewManager::HardcopyCurrentStep() { HardcopyCurrent(uint32_t(model_.Settings().totalCycles)); }

namespace {

// Movie frames at the step interval, after each step's table line.
class MovieFrames : public StepParticipant {
 public:
  explicit MovieFrames(ModelViewManager& views) : views_(views) {}
  StepPhases Phases() const override { return PhaseBit(StepPhase::kAfterStepShown); }
  void AfterStepShown() override {
    if (!MovieRecording()) return;
    SettleZoneStresses();
    views_.HardcopyCurrentStep();
  }

 private:
  ModelViewManager& views_;
};

void PlotWord(ModelInterpreter& interp) { interp.TheModel().Part<ModelViewManager>().PlotCommand(interp); }
void MovieWord(ModelInterpreter& interp) { interp.TheModel().Part<ModelViewManager>().MovieCommand(interp); }

void SaveViews(Model& model, SaveStream& s) { model.Part<ModelViewManager>().Save(s); }
void RestoreViews(Model& model, SaveStream& s) { model.Part<ModelViewManager>().Restore(s); }
void RelinkViews(Model& model) { model.Part<ModelViewManager>().Relink(); }
void ClearViews(Model& model) { model.Part<ModelViewManager>().Reset(); }

}  // namespace

void RegisterViews() {
  InstallModelCommand("plot", &PlotWord);
  InstallModelCommand("movie", &MovieWord);
}

void AttachViews(Model& model) {
  // A model that was given a link of its own (a test's stand-in) keeps it.
  if (!model.ViewsGiven()) model.SetViews(&model.Part<ModelViewManager>());
  // The clear step is Reset, which leaves a new base view and not an empty list.
  model.Sections().InstallUnowned("views", &SaveViews, &RestoreViews, &RelinkViews, &ClearViews);
  model.Participants().Add(std::make_unique<MovieFrames>(model.Part<ModelViewManager>()));
}
