// The zones' conductance matrices and their diagonals' shares of the
// grid-points' sums, built on the step's threads for the preparations of
// the fluid and thermal modes. Apart from the network's header because its
// walks carry the threads' pragmas: only sources built with them include it.
#pragma once

#include <atomic>
#include <cstdint>

#include "mechanics/zone_scatter.h"
#include "model/grid_point.h"
#include "model/model.h"
#include "model/zone.h"
#include "modes/conduction_network.h"
#include "modes/mode_model_table.h"

// Column i of the conductance matrix: the nodal outflows that a unit value
// at corner i drives through the zone's two overlays, with the flux the
// record's model answers for a gradient (`Message` its message block).
// Row i of the packed matrix keeps columns i to n - 1, so the diagonal term
// leads each row.
template <class Message, class Record>
void BuildZoneConductance(const Zone& zone, Record& record) {
  for (double& m : record.matrix) m = 0.0;
  const int n = zone.GpCount();
  for (int i = 0; i < n; ++i) {
    double c[8] = {};
    for (int o = 0; o < 2; ++o) {
      const ZoneTetra* block = zone.ModeTetra(o + 1);
      if (!block) continue;
      const TetraDef* defs = OverlayDefinitions(zone.Type(), o);
      for (int k = 0; k < zone.TetraPerOverlay(); ++k) {
        const ZoneTetra& t = block[k];
        Message m;
        m.operation = Message::kFlux;
        bool touches = false;
        for (int corner = 0; corner < 4; ++corner) {
          if (defs[k].gp[corner] != i) continue;
          touches = true;
          for (int a = 0; a < 3; ++a) m.gradient[a] += t.area[corner][a] / (3.0 * t.volume);
        }
        // A tetrahedron without corner i has no gradient; the models' fluxes
        // are linear in it, so its terms are zeros, which change no sum.
        if (!touches) continue;
        record.Call(m);
        for (int corner = 0; corner < 4; ++corner) {
          const double* nk = t.area[corner];
          c[defs[k].gp[corner]] += -(1.0 / 6.0) * (m.flux[0] * nk[0] + m.flux[1] * nk[1] + m.flux[2] * nk[2]);
        }
      }
    }
    double* row = record.matrix + PackedRowStart(i);
    for (int j = i; j < n; ++j) row[j - i] = c[j];
  }
}

// The conductance matrices of the zones whose record `recordOf(zone)`
// answers (null for a zone that conducts nothing), each worked on its own;
// each diagonal term goes to `addDiagonal(gp, c)` for the stable time step,
// in the order of a serial walk over the zones (WalkZonesScattered).
// Answers whether any zone conducts.
template <class Message, class RecordOf, class AddDiagonal>
bool BuildConductances(Model& model, RecordOf recordOf, AddDiagonal addDiagonal) {
  std::atomic<bool> any{false};
  auto build = [&recordOf, &any](Zone& zone) {
    if (auto* record = recordOf(zone)) {
      BuildZoneConductance<Message>(zone, *record);
      any.store(true, std::memory_order_relaxed);
    }
  };
  auto diagonals = [&recordOf, &addDiagonal](const Zone& zone, uint8_t skip, const GridPoint* only) {
    const auto* record = recordOf(zone);
    if (!record) return;
    const int n = zone.GpCount();
    for (int i = 0; i < n; ++i)
      if (GridPoint* gp = ScatterSlot(zone, i, skip, only)) addDiagonal(*gp, record->matrix[PackedRowStart(i)]);
  };
  WalkZonesScattered(model, build, diagonals);
  return any.load();
}
