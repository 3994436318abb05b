// Attaches the structural elements to a model: their settings and lists as
// a part of the model, their save-file section and what the model asks of
// them (counts, node positions, group counts). Once per model.
#pragma once

class Model;

void AttachStructures(Model& model);
