// The finite elements under the structural elements. A finite element knows
// only geometry, section and material: its vertices, its local coordinate
// system and its stiffness K in global axes, six freedoms per vertex (x, y,
// z, rotations about x, y, z; vertex v owns rows 6(v - 1) + 1 to 6v). The
// owning structural element keeps the forces and the nodes.
//
// Two branches: line elements (two vertices, line_fem.h) and shell triangles
// (three vertices, shell_fem.h with membrane_fem.h and plate_fem.h).
#pragma once

#include <memory>
#include <ostream>

#include "base/except.h"
#include "base/matrix.h"
#include "base/memory.h"

class SaveStream;

// The finite-element type codes, as saved ahead of each element's record.
enum FemTypeCode : int {
  kFemDktCst = 1,
  kFemDktCsth = 2,
  kFemDkt = 3,
  kFemCst = 4,
  kFemCsth = 5,
  kFemBeam = 6,
  kFemCable = 7,
};

class FEM : public ModelObject {
 public:
  // A new element of the type with its construction defaults; null for a
  // code outside 1 to 7.
  static std::unique_ptr<FEM> Create(int typeCode);

  FEM(const FEM&) = delete;
  FEM& operator=(const FEM&) = delete;
  virtual ~FEM();

  virtual const char* TypeName() const = 0;
  virtual int TypeCode() const = 0;
  // The vertices from three doubles (x, y, z) per vertex, in vertex order.
  // Clears K-valid; a degenerate shape raises FEMExcept.
  virtual void SetVtx(const double* xyz) = 0;
  // The class-property listing.
  virtual void PrintProps(std::ostream& os) const;
  // Properties of another element of the same type (not its vertices, its
  // local system or its area). Raises FEMExcept for a null source or another
  // type.
  virtual void CopyFrom(const FEM* source);
  virtual void Save(SaveStream& stream) const = 0;
  virtual void Restore(SaveStream& stream) = 0;
  // Forms K in global axes; raises FEMExcept when it cannot.
  virtual void FormK() = 0;
  // Whether every column of K, read as nodal forces and moments, is in
  // equilibrium: K times a rigid-body motion gives no force.
  virtual bool CheckK() const = 0;

  // Forms and checks K unless it is valid; `formed` (may be null) tells
  // whether it had to. A K that fails the check raises FEMExcept.
  void Validate(bool* formed = nullptr);

  // f = f + factor K u over the 6 x node-count freedoms: the force update's
  // one product per element and step. Allocates nothing.
  void AddKTimes(const Vec& u, double factor, Vec& f) const;
  void AddKTimes(const double* u, double factor, double* f) const;

  // Row 1, 2 or 3 of the local system (x', y' or z') in global components.
  Vec3 GetLsysAxis(int axis) const { return {Axis(axis, 1), Axis(axis, 2), Axis(axis, 3)}; }
  // The local system: rows x', y', z' in global components.
  const Mat& LocalSystem() const { return lsys_; }
  // Vertex v (1-based) as last set.
  Vec3 Vertex(int v) const { return {vtx_[v - 1][0], vtx_[v - 1][1], vtx_[v - 1][2]}; }
  int NodeCount() const { return nodeCount_; }
  // The stiffness in global axes (order 6 x node count); it holds the last
  // formed values, which are current only while KValid().
  const SymMat& K() const { return k_; }
  bool KValid() const { return kValid_; }
  // Marks K to be formed again (a property of the element changed).
  void InvalidateK() { kValid_ = false; }
  bool ShapeValid() const { return shapeValid_; }

 protected:
  explicit FEM(int nodeCount);
  // The equilibrium check with the tolerance (largest entry of K) x relTol.
  bool CheckEquilibrium(double relTol) const;
  // Local-system entry (i, j), both from 1.
  double& Axis(int i, int j) { return lsys_.Values()[(i - 1) * 3 + (j - 1)]; }
  double Axis(int i, int j) const { return lsys_.Values()[(i - 1) * 3 + (j - 1)]; }
  void SetAxes(const Vec3& x, const Vec3& y, const Vec3& z);
  // Told after the local system has been written (SetAxes, a restored record).
  virtual void AxesChanged() {}
  // Stores the vertices: three doubles per vertex.
  void StoreVertices(const double* xyz);
  // Writes the full symmetric matrix `full` (order n, row by row) into K.
  void StoreK(const double* full);

  double vtx_[3][3] = {};
  int nodeCount_;
  // K has exact zeros in every rotational row and column (set by the
  // classes whose K is formed so).
  bool translationalOnly_ = false;
  SymMat k_;
  bool kValid_ = false;
  bool shapeValid_ = false;
  Mat lsys_;
};

// The vector divided by its length; a vector of length zero comes back as it is.
Vec3 DVect3Unit(const Vec3& v);

// A 6-entry vector of zeros with the three components at the 1-based places
// position, position + 1 and position + 2 (1: the force part, 4: the moment part).
Vec PlaceInVec6(const Vec3& v, int position);
// The same into a given 6-entry vector.
void PlaceInVec6(const Vec3& v, int position, Vec& out);

// "(x,y,z)", the field width in force applying to each component.
void WriteVector3(std::ostream& os, const Vec3& v);
