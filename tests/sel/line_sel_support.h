// What the tests of the beam, pile and cable elements share: a model's
// structural elements, elements made on new nodes with a section, and node
// motions over a step.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "model/model_settings.h"
#include "sel/beam_sel.h"
#include "sel/cable_sel.h"
#include "sel/pile_sel.h"
#include "sel/sel_settings.h"

struct LineSection {
  double e = 2.0e11, a = 0.01, nu = 0.3, j = 4.0e-5, iy = 2.0e-5, iz = 3.0e-5;
};

class LineSELTest : public ::testing::Test {
 protected:
  SELSettings sels;

  void TearDown() override {
    for (double& g : Settings().gravity) g = 0.0;
  }

  // An element of the type on two new nodes.
  template <class T>
  T* Make(int32_t type, const Vec3& a, const Vec3& b, int32_t cid = 0) {
    const int32_t ids[2] = {sels.nodes.CreateNode(0, a)->Id(), sels.nodes.CreateNode(0, b)->Id()};
    return static_cast<T*>(sels.elements.CreateSEL(cid, type, ids, 0));
  }
  // ... with the section set and the stiffness formed.
  template <class T>
  T* MakeBeam(int32_t type, const Vec3& a, const Vec3& b, const LineSection& s = {}) {
    T* e = Make<T>(type, a, b);
    e->SetEmod(s.e);
    e->SetXcArea(s.a);
    e->SetNu(s.nu);
    e->SetXcJ(s.j);
    e->SetXcIy(s.iy);
    e->SetXcIz(s.iz);
    EXPECT_TRUE(e->FormStiffness(false, nullptr, nullptr));
    return e;
  }
  CableSEL* MakeCable(const Vec3& a, const Vec3& b, const LineSection& s = {}) {
    CableSEL* c = Make<CableSEL>(kCableSEL, a, b);
    c->SetEmod(s.e);
    c->SetXcArea(s.a);
    EXPECT_TRUE(c->FormStiffness(false, nullptr, nullptr));
    return c;
  }

  // Node velocities that move the element's nodes by du (six global values
  // per node) over dt.
  static void Move(const FemSEL& s, const std::vector<double>& du, double dt) {
    for (int k = 0; k < s.NodeCount(); ++k)
      for (int d = 1; d <= 6; ++d) s.Node(k)->SetVel(du[static_cast<size_t>(6 * k + d - 1)] / dt, d);
  }
  // One step in which node 2 moves by du2 and node 1 stays.
  static void Step(FemSEL& s, std::initializer_list<double> du2, double dt = 0.5) {
    std::vector<double> du(12, 0.0);
    size_t i = 6;
    for (double v : du2) du[i++] = v;
    Move(s, du, dt);
    s.UpdateForces(dt);
  }
};
