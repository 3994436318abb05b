// What the mechanical solution keeps of the grid: a grid-point's apply
// condition and attach tie as the grid-point reaches them
// (GridPointRecordLink), and the grid listener that, when zones and
// grid-points go, drops the interface elements and nodes, apply conditions
// and attach ties that refer to them (in this order).
#pragma once

// Once per model; every installer of the mechanical solution calls it.
void InstallMechanicsGridReferences();
