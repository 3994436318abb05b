// SOLVE FOS and SOLVE ELASTIC change the strengths of the zones' Mohr-Coulomb
// models themselves, and of every other material with strengths through
// this interface: the interfaces' node models now, the structural elements'
// links next. A subsystem with such materials registers one reducer on the
// model; a reducer answers both duties.
#pragma once

#include <memory>
#include <vector>

// One trial's reduction of SOLVE FOS: the strengths of the included kinds
// times the reduction 1 / F (friction through its tangent), or the
// replacement value when the reduction is 0.
struct StrengthReduction {
  double reduction = 1.0;
  double replacement = 1e20;
  bool associated = false;  // the dilation follows the reduced friction
  // The strengths included: the zones' and the interfaces'.
  bool cohesion = true;
  bool friction = true;
  bool tension = false;
  bool interfaces = false;
};

class StrengthReducer {
 public:
  virtual ~StrengthReducer() = default;
  // The name of the materials, for listings and tests ("interfaces").
  virtual const char* Name() const = 0;
  // SOLVE FOS: one trial's reduction of the materials the reduction includes.
  virtual void ReduceStrengths(const StrengthReduction& reduction) = 0;
  // SOLVE ELASTIC: the strengths out of reach (true), and the strengths of
  // before given back (false).
  virtual void SetElastic(bool elastic) = 0;
};

// The model's reducers in the order of registration.
class StrengthReducers {
 public:
  StrengthReducer& Add(std::unique_ptr<StrengthReducer> reducer) {
    list_.push_back(std::move(reducer));
    return *list_.back();
  }
  size_t Count() const { return list_.size(); }
  template <class Op>
  void ForEach(Op&& op) const {
    for (const auto& r : list_) op(*r);
  }

 private:
  std::vector<std::unique_ptr<StrengthReducer>> list_;
};
