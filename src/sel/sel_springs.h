// The springs of links: each deformable direction of a link holds one spring
// model that turns the relative displacement increment of its direction into
// a generalized force (a force for directions 1-3, a moment for 4-6), with a
// yield rule of its kind. The grout of cables, the coupling springs of piles,
// liners and geogrids and the springs set by hand are such models.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "base/matrix.h"

class SaveStream;
class ScriptLink;
class String;

class ConstitModel {
 public:
  // Type codes.
  enum Kind : int32_t { kLinear = 1, kShearYield = 2, kNormalYield = 3, kPileYield = 4, kPileYieldDep = 5 };
  // Flag word bits; the direction served is one-hot in bits 26-31 (DOF 1 is bit 31).
  static constexpr uint32_t kYieldNow = 1u << 0;
  static constexpr uint32_t kYieldPast = 1u << 1;
  static constexpr uint32_t kStiffnessSet = 1u << 25;

  virtual ~ConstitModel() = default;

  // A new model of the type for the direction; the pile-yield model takes
  // the second direction, the dependent one its master (null until set).
  // Null for a code outside 1-5.
  static std::unique_ptr<ConstitModel> Create(int32_t type, int dof, int secondDof = 0);

  // 0 never yielded, 1 yielding now, 2 yielded in the past.
  virtual int YieldState() const;
  virtual int32_t TypeCode() const = 0;
  // The property block of the listings.
  virtual void Print(std::ostream& os) const;
  // Takes the translational or rotational part of the link's relative
  // displacement increment; uses the component of its own direction. The
  // tables a strength follows are the model's script tables.
  virtual void UpdateForce(const Vec3& increment, ScriptLink& tables) = 0;
  virtual void SetStiffness(double k);
  double Stiffness() const { return stiffness_; }
  // Stiffness times area.
  virtual double EffStiffness() const { return stiffness_ * area_; }
  virtual void SetForce(double f) { force_ = f; }
  virtual double Force() const { return force_; }
  void SetDisp(double u) { displacement_ = u; }
  double Disp() const { return displacement_; }
  double Area() const { return area_; }
  virtual void SetArea(double a) { area_ = a; }
  // False, with "stiffness has not been set" appended, without a stiffness.
  virtual bool CheckProps(String* message) const;
  // The values of a model of the same kind (SELExcept for none or another kind).
  virtual void CopyFrom(const ConstitModel* source);
  virtual void Save(SaveStream& stream) const;
  // Reads the record under the gates of the file's program version.
  virtual void Restore(SaveStream& stream);

  uint32_t Flags() const { return flags_; }
  // The direction (1-6) from the flags; 0 when none is set.
  int DofCode() const;

 protected:
  explicit ConstitModel(int dof);
  // Marks yielding now; a yield of an earlier update becomes a past one.
  void SetYieldingNow() { flags_ = (flags_ & ~kYieldPast) | kYieldNow; }
  void NowBecomesPast() {
    if (flags_ & kYieldNow) flags_ = (flags_ & ~kYieldNow) | kYieldPast;
  }
  // The component of the increment that the direction uses.
  double Component(const Vec3& increment) const;
  void CopyBase(const ConstitModel* source);
  void SaveBase(SaveStream& stream) const;
  void RestoreBase(SaveStream& stream);
  void PrintBase(std::ostream& os) const;

  uint32_t flags_ = 0;
  double area_ = 1.0;
  double force_ = 0.0;
  double displacement_ = 0.0;
  double stiffness_ = 1.0;
};

// Elastic, no yield.
class LinearCM : public ConstitModel {
 public:
  explicit LinearCM(int dof) : ConstitModel(dof) {}
  int32_t TypeCode() const override { return kLinear; }
  void Print(std::ostream& os) const override;
  void UpdateForce(const Vec3& increment, ScriptLink& tables) override;
  void CopyFrom(const ConstitModel* source) override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;
};

// Cohesive-frictional strength under the confinement of the grid: cable
// grout and the shear springs of piles.
class ShearYieldCM : public ConstitModel {
 public:
  explicit ShearYieldCM(int dof) : ConstitModel(dof) {}
  int32_t TypeCode() const override { return kShearYield; }
  void Print(std::ostream& os) const override;
  void UpdateForce(const Vec3& increment, ScriptLink& tables) override;
  void CopyFrom(const ConstitModel* source) override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;

  double cohesion = 0.0;  // per unit area
  double friction = 0.0;  // the tangent of the friction angle
  int32_t cohesionTable = 0;
  int32_t frictionTable = 0;  // the friction angle in degrees
  uint8_t incrementalConfinement = 0;
  int32_t confinementTable = 0;
  uint8_t initialTaken = 0;
  double initialConfinement[2] = {0.0, 0.0};
  double confinement[2] = {0.0, 0.0};  // written by the link before each update
  double spare = 0.0;                  // kept in the record, read by nothing
  double perimeter = 0.0;              // the owning pile's; divides the cohesion table
};

// Limits in tension and compression, with a gap that may open.
class NormalYieldCM : public ConstitModel {
 public:
  explicit NormalYieldCM(int dof);
  int32_t TypeCode() const override { return kNormalYield; }
  void Print(std::ostream& os) const override;
  void UpdateForce(const Vec3& increment, ScriptLink& tables) override;
  void CopyFrom(const ConstitModel* source) override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;

  // The tensile (true) or compressive limit, as an absolute value.
  void SetLimit(bool tensile, double value);
  double Limit(bool tensile) const { return tensile ? tensileYield : compressiveYield; }

  double tensileYield;
  double compressiveYield;
  uint8_t useGap = 0;
  uint8_t trackGap = 1;
  double gap[2] = {0.0, 0.0};  // negative, positive direction
};

// Two directions (a normal-yield spring each) whose resultant is limited by
// a cohesive-frictional strength.
class PileYieldCM : public ConstitModel {
 public:
  PileYieldCM(int dof, int secondDof);
  int32_t TypeCode() const override { return kPileYield; }
  int YieldState() const override;
  void Print(std::ostream& os) const override;
  void UpdateForce(const Vec3& increment, ScriptLink& tables) override;
  void SetStiffness(double k) override;
  void SetForce(double f) override { first_->SetForce(f); }
  double Force() const override { return first_->Force(); }
  // The area of the model and of both directions.
  void SetArea(double a) override;
  void CopyFrom(const ConstitModel* source) override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;

  int SecondDof() const { return secondDof_; }
  NormalYieldCM& First() const { return *first_; }
  NormalYieldCM& Second() const { return *second_; }
  // The direction model of the DOF: the first for the model's own DOF,
  // else the second.
  NormalYieldCM& Direction(int dof) const { return dof == DofCode() ? *first_ : *second_; }
  void SetGapUse(bool on);
  double ResultantForce() const;
  double ResultantDisp() const;
  // Gap k = 1..4: negative and positive gap of the first, then of the
  // second direction (absolute values); 0 for any other k.
  double Gap(int k) const;

  double cohesion = 0.0;
  double friction = 0.0;
  uint8_t useGap = 0;
  double confinement = 0.0;  // negative in compression

 private:
  int32_t secondDof_;
  std::unique_ptr<NormalYieldCM> first_;
  std::unique_ptr<NormalYieldCM> second_;
};

// Stands for the second direction of a pile-yield model held on another
// direction of the same link; the master does the work.
class PileYieldDepCM : public ConstitModel {
 public:
  PileYieldDepCM(int dof, PileYieldCM* master) : ConstitModel(dof), master_(master) {}
  int32_t TypeCode() const override { return kPileYieldDep; }
  int YieldState() const override { return master_ ? master_->YieldState() : 0; }
  void Print(std::ostream& os) const override;
  void UpdateForce(const Vec3&, ScriptLink&) override {}
  void SetStiffness(double) override {}
  double EffStiffness() const override { return master_ ? master_->EffStiffness() : 0.0; }
  void SetForce(double f) override;
  double Force() const override;
  bool CheckProps(String* message) const override;
  void CopyFrom(const ConstitModel* source) override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;

  PileYieldCM* Master() const { return master_; }
  void SetMaster(PileYieldCM* master, int masterDof) {
    master_ = master;
    masterDof_ = masterDof;
  }
  int MasterDof() const { return masterDof_; }

 private:
  PileYieldCM* master_;
  int32_t masterDof_ = 1;
};

// "linear", "shear-yield", "normal-yield", "pile-yield", "pile-yield
// dependent" or "unknown".
const char* SpringTypeName(int32_t type);
// "no", "now", "past" or "unknown".
const char* SpringYieldName(int state);
