// Cables: two-node elements that carry axial force only, yield in tension
// and in compression at given strengths, and couple to the grid through
// grout (a shear spring on their nodes' links).
#pragma once

#include "sel/fem_sel.h"
#include "sel/line_fem.h"
#include "sel/sel_springs.h"

class CableSEL : public FemSEL {
 public:
  // Property-set bits of the flag word.
  static constexpr uint32_t kEmodSet = 1u << 30;
  static constexpr uint32_t kXcAreaSet = 1u << 29;
  static constexpr uint32_t kGroutStiffnessSet = 1u << 28;
  static constexpr uint32_t kGroutPerimeterSet = 1u << 27;
  // Axial yield in tension and in compression: in this step (now), or in an
  // earlier step and not in this one (past).
  static constexpr uint32_t kTensionNow = 1u << 2;
  static constexpr uint32_t kTensionPast = 1u << 3;
  static constexpr uint32_t kCompressionNow = 1u << 6;
  static constexpr uint32_t kCompressionPast = 1u << 7;

  // A cable on the two nodes, its finite element placed on their reference
  // positions; cid 0 makes a cable whose record is about to be read.
  CableSEL(int32_t cid, const int32_t* nodeIds, const SELNdList* nodes);

  const char* TypeKeyword() const override { return "cableSEL"; }
  const char* TypeName() const override { return "cable"; }

  CableFEM& Cable() const { return static_cast<CableFEM&>(*Fem()); }
  void SetEmod(double value);
  void SetXcArea(double value);
  // Yield strengths (absolute values; the largest double for none).
  double TensileYield() const { return tensileYield_; }
  double CompressiveYield() const { return compressiveYield_; }
  void SetTensileYield(double value);
  void SetCompressiveYield(double value);
  // Grout: stiffness as given (with its set bit), cohesive strength and
  // friction angle (degrees) as absolute values, exposed perimeter as its
  // absolute value (SELExcept for 0).
  double GroutStiffness() const { return groutStiffness_; }
  double GroutCohesion() const { return groutCohesion_; }
  double GroutFriction() const { return groutFriction_; }
  double GroutPerimeter() const { return groutPerimeter_; }
  void SetGroutStiffness(double value);
  void SetGroutCohesion(double value);
  void SetGroutFriction(double value);
  void SetGroutPerimeter(double value);
  // Large-strain sliding along the cable, and its tolerance (absolute value).
  bool Slide() const { return slide_ != 0; }
  double SlideTolerance() const { return slideTolerance_; }
  void SetSlide(bool on);
  void SetSlideTolerance(double value);

  // The axial force (positive in tension), and the same over the area
  // (QJExcept "xcarea is zero" for an area below 1e-14).
  double AxialForce() const;
  double AxialStress() const;
  // Adds a pretension: the forces become the axial force N + P alone, +(N + P) x'
  // at end 2 and -(N + P) x' at end 1.
  void SetPretension(double p);
  // 0 never yielded, 1 yielding now, 2 yielded in the past.
  int YieldState(bool tension) const;

  // The grout at end node 1 or 2: the shear spring (direction 1) of the
  // node's link. A node without a link, or with a link a cable does not
  // use, gives 0. The stress is the spring's force over its area (QJExcept
  // "link-area is zero" below 1e-14); its direction is node-local x, signed
  // by the stress, in global components.
  double GroutStress(int node) const;
  double GroutDisp(int node) const;
  int GroutYield(int node) const;
  double GroutConfinement(int node) const;
  Vec3 GroutStressDir(int node) const;

  // The grout's exposed area: length x grout perimeter.
  double ExposedMeasure() const override { return Length() * groutPerimeter_; }
  double Length() const override { return Line().Length(); }
  double Volume() const override { return Line().XcArea() * Line().Length(); }
  bool RotationalDof(int) const override { return false; }
  void UpdateLocalSys() override { ReorientLine(); }
  void ApplyLoads() override {}
  bool TakesLoads() const override { return false; }
  // The common update, then the axial yield in tension and compression.
  void UpdateForces(double dt) override;
  void ScatterForces() override;
  // The forces, the bar's stiffness products and axis, and the nodes' state.
  void Prefetch() const override;
  bool CheckProps(String* message) const override;
  void CopyProps(const SEL* source) override;
  void TakeDefaultProps(const SELList& list) override;

  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;
  // Yield strengths and grout after the common parts.
  void PrintProps(std::ostream& os) const override;

 private:
  const ShearYieldCM* Grout(int node) const;

  double tensileYield_;
  double compressiveYield_;
  double groutStiffness_ = 1.0;
  double groutCohesion_ = 0.0;
  double groutFriction_ = 0.0;
  double groutPerimeter_ = 1.0;
  uint8_t slide_ = 0;
  double slideTolerance_;
};
