// Piles: beams that also couple to the grid through shear and normal
// coupling springs on their nodes' links, and that may act as rock bolts
// (axial yield in tension, and rupture at a tensile failure strain).
#pragma once

#include "sel/beam_sel.h"
#include "sel/sel_springs.h"

class SELLink;

class PileSEL : public BeamSEL {
 public:
  static constexpr uint32_t kNormalStiffnessSet = 1u << 22;
  static constexpr uint32_t kShearStiffnessSet = 1u << 23;
  static constexpr uint32_t kPerimeterSet = 1u << 24;

  // The rock bolt's state: the plastic elongation, then the plastic
  // rotations about y' and z' at end 1 and about y' and z' at end 2.
  enum RockboltState { kPlasticElongation, kRotationY1, kRotationZ1, kRotationY2, kRotationZ2, kRockboltStates };

  PileSEL(int32_t cid, const int32_t* nodeIds, const SELNdList* nodes);

  const char* TypeKeyword() const override { return "pileSEL"; }
  const char* TypeName() const override { return "pile"; }

  double Perimeter() const { return perimeter_; }
  // The absolute value; SELExcept for 0.
  void SetPerimeter(double value);
  // Coupling springs: stiffnesses as given (with their set bits),
  // cohesions and friction angles (degrees) as absolute values.
  double ShearStiffness() const { return shearStiffness_; }
  double ShearCohesion() const { return shearCohesion_; }
  double ShearFriction() const { return shearFriction_; }
  double NormalStiffness() const { return normalStiffness_; }
  double NormalCohesion() const { return normalCohesion_; }
  double NormalFriction() const { return normalFriction_; }
  bool NormalGap() const { return normalGap_ != 0; }
  void SetShearStiffness(double value);
  void SetShearCohesion(double value);
  void SetShearFriction(double value);
  void SetNormalStiffness(double value);
  void SetNormalCohesion(double value);
  void SetNormalFriction(double value);
  void SetNormalGap(bool on);
  // Table numbers (0: none) of the shear cohesion, the shear friction and
  // the confining factor, and whether the confining stress is incremental.
  int32_t ShearCohesionTable() const { return shearCohesionTable_; }
  int32_t ShearFrictionTable() const { return shearFrictionTable_; }
  int32_t ConfiningTable() const { return confiningTable_; }
  bool ConfiningIncremental() const { return confiningIncremental_ != 0; }
  void SetShearCohesionTable(int32_t table);
  void SetShearFrictionTable(int32_t table);
  void SetConfiningTable(int32_t table);
  void SetConfiningIncremental(bool on);
  // Rock bolt: tensile yield force and tensile failure strain (absolute
  // values; 0 for none), the switch, its state and whether it has ruptured.
  double TensileYield() const { return tensileYield_; }
  double TensileFailureStrain() const { return tensileFailureStrain_; }
  bool Rockbolt() const { return rockbolt_ != 0; }
  bool Failed() const { return failed_ != 0; }
  double RockboltValue(int state) const { return rockboltState_[state]; }
  void SetTensileYield(double value);
  void SetTensileFailureStrain(double value);
  void SetRockbolt(bool on);
  // Large-strain sliding along the pile, and its tolerance (absolute value).
  bool Slide() const { return slide_ != 0; }
  double SlideTolerance() const { return slideTolerance_; }
  void SetSlide(bool on);
  void SetSlideTolerance(double value);

  // Length x perimeter.
  // The coupling springs at end node 1 or 2: the shear spring (direction 1)
  // and the normal spring (direction 2, a pile-yield spring over y' and z')
  // of the node's link. A node without a link, or with a link no pile uses,
  // gives 0. Stresses are forces over the spring's area (QJExcept "Normal
  // coupling spring area is zero." or "Shear coupling spring area is zero."
  // below 1e-14); the normal stress and displacement are minus the
  // magnitudes of the two directions.
  int CSYield(bool normal, int node) const;
  double CSDisp(bool normal, int node) const;
  double CSStress(bool normal, int node) const;
  // The direction of the spring force in global components: node-local x
  // signed by the shear stress, or the unit vector of the normal spring's
  // two forces in y' and z'.
  Vec3 CSStressDir(bool normal, int node) const;
  // Gap k = 1..4 of the normal spring: negative and positive gap along y',
  // then along z' (absolute values); and its gap-use flag.
  double CSGap(int node, int which) const;
  bool CSGapFlag(int node) const;
  // Confinement value 0 or 1 of the shear spring.
  double CSConfinement(int which, int node) const;

  double ExposedMeasure() const override { return Length() * perimeter_; }
  // The common update, then rock-bolt axial yield, the plastic hinges with
  // their plastic rotations, and rupture.
  void UpdateForces(double dt) override;
  bool CheckProps(String* message) const override;
  void CopyProps(const SEL* source) override;
  void TakeDefaultProps(const SELList& list) override;

  // The beam's record, then the pile's fields.
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;
  // The beam's dump, then the coupling springs and the rock bolt.
  void PrintProps(std::ostream& os) const override;

 private:
  // The link of end node 1 or 2 when a pile uses it, else null.
  const SELLink* CouplingLink(int node) const;
  const ShearYieldCM* ShearSpring(int node) const;
  const PileYieldCM* NormalSpring(int node) const;

  double perimeter_ = 1.0;
  double shearStiffness_ = 1.0;
  double shearCohesion_ = 0.0;
  double shearFriction_ = 0.0;
  uint8_t normalGap_ = 0;
  double normalStiffness_ = 1.0;
  double normalCohesion_ = 0.0;
  double normalFriction_ = 0.0;
  int32_t shearCohesionTable_ = 0;
  int32_t shearFrictionTable_ = 0;
  uint8_t confiningIncremental_ = 0;
  int32_t confiningTable_ = 0;
  double tensileYield_ = 0.0;
  double tensileFailureStrain_ = 0.0;
  double rockboltState_[kRockboltStates] = {0.0, 0.0, 0.0, 0.0, 0.0};
  uint8_t rockbolt_ = 0;
  uint8_t failed_ = 0;
  uint8_t slide_ = 0;
  double slideTolerance_;
};
