// The three-node elements: shells (membrane and bending action), geogrids
// (coupled to the grid by a shear spring on each node's link) and liners
// (coupled by a normal and a shear spring). Each owns one shell finite
// element of the type chosen at creation; thickness, material and geometry
// live there.
#pragma once

#include "sel/fem_sel.h"
#include "sel/shell_fem.h"

class PileYieldCM;
class SELSettings;
class SELLink;
class ConstitModel;

class ShellSEL : public FemSEL {
 public:
  // Property-set bits of the flag word.
  static constexpr uint32_t kThicknessSet = 1u << 30;
  static constexpr uint32_t kMaterialSet = 1u << 29;

  // A shell on the three nodes whose finite element is of shell element
  // type `shellType` (1-5), placed on their reference positions; cid 0
  // makes a shell whose record is about to be read.
  ShellSEL(int32_t cid, const int32_t* nodeIds, const SELNdList* nodes, int shellType);

  const char* TypeKeyword() const override { return "shellSEL"; }
  const char* TypeName() const override { return "shell"; }

  ShellFEM& Shell() const { return static_cast<ShellFEM&>(*Fem()); }

  // Material and section, each with its set bit; the finite element refuses
  // values it cannot work with (FEMExcept) and keeps what it had.
  void SetThickness(double t);
  void SetIsotropic(double e, double nu);
  void SetOrthotropic(const double d[4]);
  bool IsIsotropic() const { return Shell().IsIsotropic(); }
  // E and nu of an isotropic material (QJExcept "properties not isotropic"
  // for an orthotropic one) and orthotropic value 0-3 (QJExcept "properties
  // not orthotropic" for an isotropic one).
  double GetIsoE() const;
  double GetIsoNu() const;
  double GetOrthoProp(int i) const;

  // The uniform pressure on the element, along its z' axis.
  double Pressure() const { return pressure_; }
  void SetPressure(double p) { pressure_ = p; }
  // Edge k (1-3, from node k to node k mod 3 + 1): a load normal to the
  // edge in the element's plane and one along it, per unit length.
  double EdgeLoad(int edge, bool along) const { return edgeLoads_(along ? edge + 3 : edge); }
  void SetEdgeLoad(int edge, double normal, double along);

  // The stress recovery's results: whether they are current, the
  // transverse shears, the stresses at the centroid and the three nodes
  // (six each, global axes) and the depth factor they were taken at.
  bool ResultantsValid() const { return resultantsValid_ != 0; }
  bool StressesValid() const { return stressesValid_ != 0; }
  double Qx() const { return qx_; }
  double Qy() const { return qy_; }
  const Vec& Stresses() const { return stresses_; }
  double DepthFactor() const { return depthFactor_; }
  // Resultant `component` 1-8 (Mx My Mxy Nx Ny Nxy Qx Qy) at node 1-3, in
  // that node's surface system; node 0 gives the mean of the three. Qx and
  // Qy are the element's own at every node.
  double GetSRes(int node, int component) const;
  // The principal stresses at point 0-3 (centroid, nodes 1-3) of the
  // recovered stress, ascending, compression negative.
  void GetStress(int point, double principal[3]) const;
  // The recovered resultants and stresses no longer hold (the forces changed).
  void InvalidateRecovery() {
    resultantsValid_ = 0;
    stressesValid_ = 0;
  }

  double ExposedMeasure() const override { return Shell().Area(); }
  double Length() const override { return 0.0; }
  double Volume() const override { return Shell().Area() * Shell().Thickness(); }
  bool RotationalDof(int dof) const override;
  void UpdateLocalSys() override { SetVertices(false); }
  bool FormStiffness(bool reorient, bool* formed, String* message) override;
  // The edge loads and the pressure handed to the nodes.
  void ApplyLoads() override;
  // The common update; the recovered resultants and stresses no longer hold.
  void UpdateForces(double dt) override;
  bool CheckProps(String* message) const override;
  // The finite element's part and the common part only.
  void CopyProps(const SEL* source) override;
  void TakeDefaultProps(const SELList& list) override;

  // The common record, then pressure and edge loads. The recovery's values
  // are not kept: after a restore they are not current.
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;
  // Pressure and edge loads after the common parts.
  void PrintProps(std::ostream& os) const override;

 protected:
  ShellSEL(int32_t type, int32_t cid, const int32_t* nodeIds, const SELNdList* nodes, int shellType);
  // The shell part of taking the defaults from `source` (same type).
  void TakeShellDefaults(const ShellSEL& source);
  // The shell part of the property check: false with the first one missing.
  bool CheckShellProps(const char** missing) const;
  // The link of node 0-2 when the link is used by this element's type.
  const SELLink* CouplingLink(int node) const;

 private:
  friend bool RecoverSurfaceSystem(SELSettings&, const Vec3&, bool, String*);
  friend bool RecoverSRes(SELSettings&, bool, String*);
  friend bool RecoverStress(SELSettings&, double, bool, String*);
  friend class RecoveryKeeper;

  double pressure_ = 0.0;
  Vec edgeLoads_;
  uint8_t resultantsValid_ = 0;
  uint8_t stressesValid_ = 0;
  double qx_ = 0.0;
  double qy_ = 0.0;
  Vec stresses_;
  double depthFactor_ = 1.0;
};

class GeogridSEL : public ShellSEL {
 public:
  static constexpr uint32_t kShearStiffnessSet = 1u << 28;

  GeogridSEL(int32_t cid, const int32_t* nodeIds, const SELNdList* nodes, int shellType);

  const char* TypeKeyword() const override { return "geogridSEL"; }
  const char* TypeName() const override { return "geogrid"; }

  // The shear coupling spring: stiffness as given (with its set bit),
  // cohesion and friction angle (degrees) as absolute values; sliding and
  // its tolerance (absolute value).
  double ShearStiffness() const { return shearStiffness_; }
  double ShearCohesion() const { return shearCohesion_; }
  double ShearFriction() const { return shearFriction_; }
  bool Slide() const { return slide_ != 0; }
  double SlideTolerance() const { return slideTolerance_; }
  void SetShearStiffness(double value);
  void SetShearCohesion(double value);
  void SetShearFriction(double value);
  void SetSlide(bool on);
  void SetSlideTolerance(double value);

  // The coupling spring at node 0-2: the shear spring (DOF 1) of the node's
  // link; a node without a link, or with a link a geogrid does not use,
  // gives 0. The stress is the resultant force over the area (QJExcept
  // "Coupling spring area is zero." below 1e-14).
  double CSStress(int node) const;
  double CSDisp(int node) const;
  int CSYield(int node) const;
  double CSConfinement(int node) const;
  Vec3 CSStressDir(int node) const;

  bool CheckProps(String* message) const override;
  void TakeDefaultProps(const SELList& list) override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;
  // The shell's dump, then the coupling spring.
  void PrintProps(std::ostream& os) const override;

 private:
  const PileYieldCM* Spring(int node) const;

  double shearStiffness_ = 1.0;
  double shearCohesion_ = 0.0;
  double shearFriction_ = 0.0;
  uint8_t slide_ = 0;
  double slideTolerance_;
};

class LinerSEL : public ShellSEL {
 public:
  static constexpr uint32_t kNormalStiffnessSet = 1u << 28;
  static constexpr uint32_t kShearStiffnessSet = 1u << 27;

  LinerSEL(int32_t cid, const int32_t* nodeIds, const SELNdList* nodes, int shellType);

  const char* TypeKeyword() const override { return "linerSEL"; }
  const char* TypeName() const override { return "liner"; }

  // The coupling springs: stiffnesses as given (with their set bits), the
  // other values as absolute values (angles in degrees).
  double NormalStiffness() const { return normalStiffness_; }
  double NormalCutoff() const { return normalCutoff_; }
  double ShearStiffness() const { return shearStiffness_; }
  double ShearCohesion() const { return shearCohesion_; }
  double ShearResidualCohesion() const { return shearResidualCohesion_; }
  double ShearFriction() const { return shearFriction_; }
  bool Slide() const { return slide_ != 0; }
  double SlideTolerance() const { return slideTolerance_; }
  void SetNormalStiffness(double value);
  void SetNormalCutoff(double value);
  void SetShearStiffness(double value);
  void SetShearCohesion(double value);
  void SetShearResidualCohesion(double value);
  void SetShearFriction(double value);
  void SetSlide(bool on);
  void SetSlideTolerance(double value);

  // The coupling springs at node 0-2: normal (DOF 3 of the link, positive
  // in compression) or shear (DOF 1). A node without a link, or with a link
  // a liner does not use, gives 0; a spring area below 1e-14 raises
  // QJExcept.
  int CSYield(int node) const;
  double CSStress(bool normal, int node) const;
  double CSDisp(bool normal, int node) const;
  Vec3 CSStressDir(bool normal, int node) const;

  bool CheckProps(String* message) const override;
  void TakeDefaultProps(const SELList& list) override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;
  // Liners have no dump: SELExcept.
  void PrintProps(std::ostream& os) const override;

 private:
  const PileYieldCM* ShearSpring(int node) const;
  const ConstitModel* NormalSpring(int node) const;

  double normalStiffness_ = 1.0;
  double normalCutoff_ = 0.0;
  double shearStiffness_ = 1.0;
  double shearCohesion_ = 0.0;
  double shearResidualCohesion_ = 0.0;
  double shearFriction_ = 0.0;
  uint8_t slide_ = 0;
  double slideTolerance_;
};
