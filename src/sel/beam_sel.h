// Beams: two-node elements with axial, torsional and two bending
// stiffnesses (a frame element), an optional plastic moment that limits the
// end moments, and distributed loads along the local y' and z' axes.
#pragma once

#include "sel/fem_sel.h"
#include "sel/line_fem.h"

class BeamSEL : public FemSEL {
 public:
  // Property-set bits of the flag word.
  static constexpr uint32_t kEmodSet = 1u << 30;
  static constexpr uint32_t kNuSet = 1u << 29;
  static constexpr uint32_t kXcAreaSet = 1u << 28;
  static constexpr uint32_t kXcJSet = 1u << 27;
  static constexpr uint32_t kXcIySet = 1u << 26;
  static constexpr uint32_t kXcIzSet = 1u << 25;

  // A beam on the two nodes, its finite element placed on their reference
  // positions; cid 0 makes a beam whose record is about to be read.
  BeamSEL(int32_t cid, const int32_t* nodeIds, const SELNdList* nodes) : BeamSEL(kBeamSEL, cid, nodeIds, nodes) {}

  const char* TypeKeyword() const override { return "beamSEL"; }
  const char* TypeName() const override { return "beam"; }

  BeamFEM& Beam() const { return static_cast<BeamFEM&>(*Fem()); }
  // The properties held by the finite element; each setter raises its set
  // bit and marks the stiffness to be formed again.
  void SetEmod(double value);
  void SetNu(double value);
  void SetXcArea(double value);
  void SetXcJ(double value);
  void SetXcIy(double value);
  void SetXcIz(double value);
  // The local y' axis, and the direction that sets it (FEMExcept along the axis).
  Vec3 GetYDirection() const { return LocalAxis(2); }
  void SetYDirection(const Vec3& direction) { Beam().SetLsys(direction); }

  // The plastic moment (0: none), kept as its absolute value.
  double Pmoment() const { return pmoment_; }
  void SetPmoment(double value);
  // Distributed loads along y' and z' (force per length).
  double LoadY() const { return loadY_; }
  double LoadZ() const { return loadZ_; }
  void SetLoadY(double value) { loadY_ = value; }
  void SetLoadZ(double value) { loadZ_ = value; }

  // 2 sqrt(pi A): the perimeter of a circle of the beam's area.
  double ExposedMeasure() const override;
  double Length() const override { return Line().Length(); }
  double Volume() const override { return Line().XcArea() * Line().Length(); }
  bool RotationalDof(int dof) const override;
  void UpdateLocalSys() override { ReorientLine(); }
  void ApplyLoads() override;
  // The common update, then the plastic hinges.
  void UpdateForces(double dt) override;
  bool CheckProps(String* message) const override;
  void CopyProps(const SEL* source) override;
  void TakeDefaultProps(const SELList& list) override;

  // The element record, then the loads and the plastic moment.
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;
  // Distributed loads and plastic moment after the common parts.
  void PrintProps(std::ostream& os) const override;

 protected:
  BeamSEL(int32_t type, int32_t cid, const int32_t* nodeIds, const SELNdList* nodes);

  // The plastic-hinge limit on the end moments about y' and z', end 1 then
  // end 2; each moment that it changes adds the end's rotation increment
  // about that axis to rotations[4] (y'1, z'1, y'2, z'2) when one is given.
  void LimitEndMoments(const double* du, double* rotations);
  // The default properties of the beam part, from the source.
  void TakeBeamDefaults(const BeamSEL& source);

 private:
  double loadY_ = 0.0;
  double loadZ_ = 0.0;
  double pmoment_ = 0.0;
};
