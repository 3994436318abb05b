// What the mechanical solution keeps of the grid: a grid-point's apply
// condition and attach tie as the grid-point reaches them
// (GridPointRecordLink), and the grid listener that, when zones and
// grid-points go, drops the interface elements and nodes, apply conditions
// and attach ties that refer to them (in this order).
#pragma once

class Model;

// Once per model, before the interfaces and ties attach.
void AttachMechanicsGridReferences(Model& model);
