// The model: the grid lists and their id counters, the settings, the
// registry of calculation modules, the participants of the calculation step
// and the sections of the save file, owned by one object. The interpreter
// holds it and makes it the current model; the free accessors (ZoneList(),
// Settings(), TheModules() ...) reach the current model.
//
// Subsystems above the grid model keep their own state on the model as a
// part (Part<T>), made on first use and destroyed with the model before its
// grid, so that a fresh model is a fresh start for every subsystem.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "base/range_named.h"
#include "model/calc_module.h"
#include "model/gp_zone_index.h"
#include "model/grid_listener.h"
#include "model/grid_point.h"
#include "model/group.h"
#include "model/links.h"
#include "model/mode_pointers.h"
#include "model/model_list.h"
#include "model/model_settings.h"
#include "model/save_sections.h"
#include "model/step_participant.h"
#include "model/strength_reducer.h"
#include "model/zone.h"

class Model : public RangeContext {
 public:
  Model();
  ~Model();
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;

  ModelList<Group>& Groups() { return groups_; }
  ModelList<GridPoint>& GridPoints() { return gridPoints_; }
  ModelList<Zone>& Zones() { return zones_; }
  // The serial ids given last; NEW sets them back to 0.
  uint32_t& GridPointIds() { return gridPointIds_; }
  uint32_t& ZoneIds() { return zoneIds_; }
  // The zone faces that particle tracking marks.
  ZoneFace*& ZoneFaces() { return zoneFaces_; }
  GpZoneIndex& GpZones() { return gpZones_; }
  // The smallest zone edge, kept for particle tracking.
  double& MinimumEdgeLength() { return minimumEdgeLength_; }
  // The runs (STEP, SOLVE) under way: a function that a run calls may
  // start another one inside it. RunUnderWay counts one for its lifetime.
  bool RunsUnderWay() const { return runs_ > 0; }
  // Refuses the command while a run is under way: "COMMAND not allowed in
  // ZOLT command block during a run".
  void RefuseDuringRun(const char* command) const;
  class RunUnderWay {
   public:
    explicit RunUnderWay(Model& model) : model_(model) { ++model_.runs_; }
    ~RunUnderWay() { --model_.runs_; }
    RunUnderWay(const RunUnderWay&) = delete;
    RunUnderWay& operator=(const RunUnderWay&) = delete;

   private:
    Model& model_;
  };

  ModelSettings& Settings() { return settings_; }
  NamedRangeList& NamedRanges() override { return namedRanges_; }
  Range& PrintRange() override { return printRange_; }
  ModuleList& Modules() { return modules_; }
  ModePointers& Modes() { return modes_; }

  StepParticipants& Participants() { return participants_; }
  StrengthReducers& Reducers() { return reducers_; }
  GridListeners& Listeners() { return listeners_; }
  SaveSections& Sections() { return sections_; }

  // The links to the subsystems above the grid model; each is the model's
  // own empty one until its subsystem installs its object (which stays the
  // subsystem's: none gives the empty one back).
  ScriptLink& Script() { return *script_; }
  ViewLink& Views() { return *views_; }
  StructureLink& Structures() { return *structures_; }
  GridPointRecordLink& GridPointRecords() { return *gridPointRecords_; }
  ParticleLink& Particles() { return *particles_; }
  // Whether the model was given a view link of its own.
  bool ViewsGiven() const { return views_ != &emptyViews_; }
  void SetScript(ScriptLink* link) { script_ = link ? link : &emptyScript_; }
  void SetViews(ViewLink* link) { views_ = link ? link : &emptyViews_; }
  void SetStructures(StructureLink* link) { structures_ = link ? link : &emptyStructures_; }
  void SetGridPointRecords(GridPointRecordLink* link) { gridPointRecords_ = link ? link : &emptyGridPointRecords_; }
  void SetParticles(ParticleLink* link) { particles_ = link ? link : &emptyParticles_; }

  // The state of a subsystem above the grid model, made on first use; a
  // part that works on the model is given it.
  template <class T>
  T& Part() {
    const size_t key = PartKey<T>();
    if (key >= parts_.size()) parts_.resize(key + 1);
    if (!parts_[key]) {
      if constexpr (std::is_constructible_v<T, Model&>)
        parts_[key] = std::make_unique<Holder<T>>(*this);
      else
        parts_[key] = std::make_unique<Holder<T>>();
      partOrder_.push_back(key);
    }
    return static_cast<Holder<T>*>(parts_[key].get())->value;
  }

 private:
  struct HolderBase {
    virtual ~HolderBase() = default;
  };
  template <class T>
  struct Holder : HolderBase {
    template <class... Args>
    explicit Holder(Args&... args) : value(args...) {}
    T value;
  };
  static size_t NextPartKey();
  template <class T>
  static size_t PartKey() {
    static const size_t key = NextPartKey();
    return key;
  }

  // Destroyed last: the grid that the parts and modules refer to.
  ModelList<Group> groups_;
  ModelList<GridPoint> gridPoints_;
  ModelList<Zone> zones_;
  uint32_t gridPointIds_ = 0;
  uint32_t zoneIds_ = 0;
  ZoneFace* zoneFaces_ = nullptr;
  GpZoneIndex gpZones_;
  double minimumEdgeLength_ = ModelSettings::kLargest;
  uint32_t runs_ = 0;
  ModelSettings settings_;
  NamedRangeList namedRanges_;
  Range printRange_;
  ModePointers modes_;
  ModuleList modules_;
  StepParticipants participants_;
  StrengthReducers reducers_;
  GridListeners listeners_;
  SaveSections sections_;
  ScriptLink emptyScript_;
  ViewLink emptyViews_;
  StructureLink emptyStructures_;
  GridPointRecordLink emptyGridPointRecords_;
  ParticleLink emptyParticles_;
  ScriptLink* script_ = &emptyScript_;
  ViewLink* views_ = &emptyViews_;
  StructureLink* structures_ = &emptyStructures_;
  GridPointRecordLink* gridPointRecords_ = &emptyGridPointRecords_;
  ParticleLink* particles_ = &emptyParticles_;
  std::vector<std::unique_ptr<HolderBase>> parts_;
  std::vector<size_t> partOrder_;  // the order the parts were made in
};

// The model of the running interpreter. Before any interpreter made one
// current (unit tests of single classes) a model of the process serves.
Model& CurrentModel();

// Makes a model the current one for the life of the scope.
class ModelScope {
 public:
  explicit ModelScope(Model& model);
  ~ModelScope();
  ModelScope(const ModelScope&) = delete;
  ModelScope& operator=(const ModelScope&) = delete;

 private:
  Model* previous_;
};
