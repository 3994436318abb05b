/*
 * Registers the grid by registering the model range elements, nothing more.
 */
#include "model/grid.h"
#include "model/range_model.h"
#include "model/zone_models.h"

void RegisterGrid() { RegisterModelRangeElements(); }
