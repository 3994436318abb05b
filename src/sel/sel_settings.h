// The settings of the structural elements with their three lists, kept on
// the model: the damping scheme, time-step safety factor, link tolerances
// and the rest that SEL SET writes and the step reads. They are the model's
// section of structural elements in the save file, and NEW sets them back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sel/sel_lists.h"

class Model;
class SaveStream;

class SELSettings {
 public:
  enum Damping : int32_t { kLocalDamping = 1, kCombinedDamping = 2, kRayleighDamping = 3 };

  SELSettings() : nodes(links, elements, zoneTolerance), elements(nodes) {}
  SELSettings(const SELSettings&) = delete;
  SELSettings& operator=(const SELSettings&) = delete;

  bool scaleRotationalMass = false;  // SEL SET scale_rmass
  int32_t dampingScheme = kLocalDamping;
  double rayleighAlpha = 0.0;  // mass-proportional multiplier
  double rayleighBeta = 0.0;   // stiffness-proportional multiplier
  double safetyFactor = 1.0;   // SEL SET safety_fac
  double criticalTimestep = 1.0;
  double omegaMax = 0.0;  // the largest node frequency of the last preparation; kept by NEW
  // Working value of the last preparation: the dynamic step scales the
  // rotational masses (scale_rmass on and a translational frequency to
  // scale them to).
  bool rotationsScaled = false;
  // The last preparation warned (a run that kept it would not warn again).
  bool preparationWarned = false;
  // It oriented a node from two axial types or from two normal ones: worked
  // again, that node's system would move by its last bits.
  bool systemsChain = false;
  double linerGapFactor = 0.1;
  double zoneTolerance = 1e-5;
  double nodeTolerance = 1e-5;
  bool v20NodeCommand = false;  // SEL SET v20ndcmd

  // Declared in this order so that the elements go first, then the nodes
  // with their links, then any link left.
  SELLinkList links;
  SELNdList nodes;
  SELList elements;

  // A list's objects in list order as the step's walks read them, taken
  // anew whenever the list was edited since (sel_step.cpp): the walks ask
  // the memory for objects far ahead without following the list's links.
  template <class T>
  struct StepOrder {
    LinkListBase::State state;  // none yet: a list's serial is never 0
    std::vector<T*> items;
  };
  StepOrder<SEL> elementOrder;
  StepOrder<SEL> loadOrder;  // the elements whose type takes loads
  StepOrder<SELNd> nodeOrder;
  StepOrder<SELLink> linkOrder;
  // The stamp of the step at work and how many nodes it has started: the
  // walks start each node where they first reach it (SELNd::StartDue).
  uint32_t stepStamp = 0;
  size_t nodesStarted = 0;

  // The section: element, node and link lists, then the settings.
  void Save(SaveStream& stream) const;
  // Reads the section under the gates of the file's program version;
  // settings a file does not hold keep their values.
  void Restore(SaveStream& stream);
  // Saved indices back into pointers: elements, nodes, links. An element
  // without one of its nodes, and a node and a link that do not name each
  // other, are the file's read error.
  void Remap();
  // NEW: the settings at their defaults (omega_max kept) and the lists empty.
  void Reset();

  // The structural limit of the time step (sel_step.cpp): the safety factor
  // times the critical time step, the largest double without nodes.
  double Timestep() const;
  // The factor by which damping shortens the critical time step of a node
  // of frequency omega.
  double DampingReduction(double omega) const;
  // The critical time step from the largest node frequency (kept as
  // omega_max); the largest double where no free DOF has a frequency.
  double CriticalTimestep(bool translationalOnly);

  // The elements of a type (any type outside 1-6: all) and the nodes.
  int32_t CountSELs(int32_t type) const { return elements.CountOfType(type); }
  int32_t CountSELNodes() const { return static_cast<int32_t>(nodes.Count()); }

  // The model the structures belong to (see SELNdList::TheModel).
  Model& TheModel() const { return nodes.TheModel(); }
};

// The structural elements of a model.
SELSettings& SELs(Model& model);
