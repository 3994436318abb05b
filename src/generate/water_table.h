// The water table: a phreatic surface, one plane or a set of triangles, that
// gives the grid-points below it their hydrostatic pore pressure. The model
// keeps one; WATER defines it, PRINT WATER lists it, SAVE and RESTORE carry
// it, NEW clears its surface.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "base/matrix.h"

class Model;
class ModelInterpreter;
class Range;
class SaveStream;

struct WaterFace {
  double a[3], b[3], c[3];
};

class WaterTable {
 public:
  double density = 0.0;
  bool planeForm = false;
  double origin[3] = {0, 0, 0};
  double normal[3] = {0, 0, 0};  // a unit vector; along gravity after WATER in plane form
  std::vector<WaterFace> faces;

  // NEW: no triangles and no plane; density, origin and normal stay.
  void Clear() {
    faces.clear();
    planeForm = false;
  }
  // The pore pressure of every grid-point in the range from the surface.
  void Apply(Model& model, const Range& range) const;
  // Density, plane-form switch, origin, normal, the triangles.
  void Save(SaveStream& stream) const;
  void Restore(SaveStream& stream);
  void List(ModelInterpreter& interp) const;
};

// A power of two that brings positions beyond about 1e150 below 1, so that
// products of their coordinates do not overflow; 1 for nearer positions.
double FarScale(std::initializer_list<const double*> points);
// (b - a) x (c - b), the normal of a triangle; for corners beyond about
// 1e150 that of the corners scaled by FarScale, whose direction is the same.
Vec3 FaceCross(const double a[3], const double b[3], const double c[3]);

// The model's water table.
WaterTable& TheWaterTable(Model& model);

// WATER and PRINT WATER.
void WaterCommand(ModelInterpreter& interp);
void PrintWater(ModelInterpreter& interp);
