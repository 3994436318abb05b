// The part of the structural elements that rests on one finite element: the
// element's stiffness comes from its FEM, and the element keeps the nodal
// force vector that each step advances (global axes, six values per node:
// force x, y, z, moment x, y, z), and the mass and rotational inertia lumped
// at each node. Beams, piles, cables and the shell types derive from it.
#pragma once

#include <cstdint>
#include <memory>

#include "sel/fem.h"
#include "sel/sel.h"

class LineFEM;

// Whether the property checks ask for density: only in the dynamic mode.
bool DensityRequired();

class FemSEL : public SEL {
 public:
  ~FemSEL() override;

  // The finite element; null only in an element whose record is about to be read.
  FEM* Fem() const { return fem_.get(); }
  const Vec& Forces() const { return forces_; }
  double NodalMass() const { return nodalMass_; }
  double NodalInertia() const { return nodalInertia_; }

  // The element length (0 for the shell types) and volume.
  virtual double Length() const = 0;
  virtual double Volume() const = 0;
  // Whether element DOF 1 to 6 x node count is a rotation.
  virtual bool RotationalDof(int dof) const = 0;
  // The finite element's geometry and local system from the nodes' present
  // positions and rotations (large strain).
  virtual void UpdateLocalSys() = 0;

  // The nodes' reference (or current) positions handed to the finite element.
  void SetVertices(bool reference);
  // Two-node elements: force component DOF 1-6 at end 1 or 2 in the
  // element's axes, with the sign of the member's end actions (axial force
  // positive in tension).
  double EndForce(int dof, int end) const;

  const Mat& LocalSysMatrix() const override { return fem_->LocalSystem(); }
  Vec3 LocalAxis(int axis) const override { return fem_->GetLsysAxis(axis); }
  void CreateLinks(int32_t& deleted, int32_t& created) override;
  bool FormStiffness(bool reorient, bool* formed, String* message) override;
  void AddNodeMass(bool translationalOnly) override;
  void AddNodeStiffness() override;
  void AddWeight(const double* gravity) override;
  // forces += K du with du = the nodes' velocities x dt, and in the thermal
  // mode the step's thermal strain; the classes then apply their limits.
  void UpdateForces(double dt) override;
  void ScatterForces() override;
  void RayleighForces(double beta) override;
  void Prefetch() const override;
  void PrefetchForLoads() const override;
  void SetNodalForce(double value, int dof, int node, bool local) override;
  double NodalForce(int dof, int node, bool local) const override;
  // The SEL part, the finite element's properties, the forces, mass and inertia.
  void CopyProps(const SEL* source) override;

  // The SEL record, the forces, nodal mass and inertia, and the finite
  // element's type code and record.
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;
  // The nodes back, then the finite element placed on them with its
  // stiffness formed again.
  void RemapNodes(const SELNdList& nodes) override;
  // The common part, then mass, inertia, nodal forces, volume and the
  // finite element's own part.
  void PrintProps(std::ostream& os) const override;

 protected:
  // An element of `nodeCount` nodes whose finite element is of type
  // `femType`. With a cid the finite element is made and placed on the nodes'
  // reference positions (a type that names no finite element makes none);
  // cid 0 makes an element whose record is about to be read.
  FemSEL(int32_t type, int32_t cid, int nodeCount, const int32_t* nodeIds, const SELNdList* nodes, int femType);

  // Two-node elements: the length, and the local system turned with the
  // nodes (x' onto the chord, y' with the rotation and mean twist of the nodes).
  LineFEM& Line() const;
  void ReorientLine();
  // The nodes' velocities (global) into the velocities field.
  void GatherVelocities();
  // Block `node` (0-based) of a vector of six values per node, as the nodes take it.
  static void ScatterBlock(SELNd* node, const double* block);
  // Three values from place `first` (0-based) of a vector, and back.
  static Vec3 Triple(const double* values, int first) { return {values[first], values[first + 1], values[first + 2]}; }
  static void SetTriple(double* values, int first, const Vec3& v) {
    values[first] = v.x;
    values[first + 1] = v.y;
    values[first + 2] = v.z;
  }

  // The step's free thermal strain as forces (thermal mode).
  void AddThermalForces();

  Vec forces_;
  Vec velocities_;  // scratch of the update and the damping forces

 private:
  // Each node's block of a vector turned by the local system (local) or back.
  void TurnBlocks(double* values, bool toLocal) const;

  std::unique_ptr<FEM> fem_;
  int femType_;
  double nodalMass_ = 0.0;
  double nodalInertia_ = 0.0;
};
