#include "model/model.h"

#include "base/except.h"
#include "base/linklist.h"
#include "base/message.h"
#include "model/grid.h"

namespace {
Model* g_current = nullptr;

// The model of a process in which no interpreter made one current.
Model& ProcessModel() {
  static Model* model = new Model;  // outlives every other static that may reach it
  return *model;
}
}  // namespace

void Model::RefuseDuringRun(const char* command) const {
  if (RunsUnderWay()) throw QJExcept(MessageText("%s not allowed in ZOLT command block during a run", command));
}

size_t Model::NextPartKey() {
  static size_t next = 0;
  return next++;
}

Model::Model() : groups_(*this), gridPoints_(*this), zones_(*this), modules_(*this), sections_(*this) {
  InstallGridSections(sections_);
  SetRangeContextFinder([]() -> RangeContext& { return CurrentModel(); });
}

Model::~Model() {
  // The parts and modules go first, with this model current, while the grid
  // they refer to is still there; then the grid itself.
  ModelScope scope(*this);
  // The links that the parts below implement answer as empty ones from now on.
  gridPointRecords_ = &emptyGridPointRecords_;
  particles_ = &emptyParticles_;
  modules_.Clear();
  // In the reverse order they were made; a part that another reaches while it
  // goes is made again and goes in its turn.
  while (!partOrder_.empty()) {
    const size_t key = partOrder_.back();
    partOrder_.pop_back();
    std::unique_ptr<HolderBase> part = std::move(parts_[key]);
    part.reset();
  }
  ClearZoneFaceList(zoneFaces_);
  ClearGrid(*this);
  participants_ = StepParticipants();
  reducers_ = StrengthReducers();
  listeners_ = GridListeners();
}

Model& CurrentModel() { return g_current ? *g_current : ProcessModel(); }

// A pointer taken in one model names nothing in another: a change of the
// current model counts as a change of every list.
ModelScope::ModelScope(Model& model) : previous_(g_current) {
  if (g_current != &model) ListsReplaced();
  g_current = &model;
}

ModelScope::~ModelScope() {
  if (g_current != previous_) ListsReplaced();
  g_current = previous_;
}

StepParticipant& StepParticipants::Add(std::unique_ptr<StepParticipant> participant) {
  list_.push_back(std::move(participant));
  Sort();
  return *list_.back();
}

void StepParticipants::Remove(StepParticipant* participant) {
  for (auto it = list_.begin(); it != list_.end(); ++it)
    if (it->get() == participant) {
      list_.erase(it);
      Sort();
      return;
    }
}

void StepParticipants::Sort() {
  for (size_t phase = 0; phase < static_cast<size_t>(StepPhase::kCount); ++phase) {
    std::vector<StepParticipant*>& in = phases_[phase];
    in.clear();
    for (const auto& p : list_)
      if (p->Phases() & PhaseBit(static_cast<StepPhase>(phase))) in.push_back(p.get());
  }
}

bool StepParticipants::HasCallback(int point) const {
  for (const StepParticipant* p : In(StepPhase::kCallback))
    if (p->HasCallback(point)) return true;
  return false;
}

bool StepParticipants::HasAnyCallback() const {
  for (const StepParticipant* p : In(StepPhase::kCallback))
    for (int point = 0; point < kCallbackCount; ++point)
      if (p->HasCallback(point)) return true;
  return false;
}
