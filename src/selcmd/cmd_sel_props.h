// SEL CABLE, BEAM and PILE on existing elements: properties by name, the
// cables' pretension and the distributed loads of beams and piles.
#pragma once

#include <cstdint>

class CommandType;
class Range;
class SEL;
class SELSettings;

// The elements a command changes: those of the type in the range and, when
// an id was given (not 0), of that id; visited in list order.
struct SELSelection {
  const Range& range;
  int32_t type;
  int32_t id;
  bool Takes(const SEL& s) const;
};

// SEL CABLE [id n] PROPERTY keyword value ...: one report line per keyword.
void SELCableProperty(CommandType& interp, SELSettings& sels, const SELSelection& selection);
// SEL CABLE [id n] PRETENSION value: added to each cable's axial force.
void SELCablePretension(CommandType& interp, SELSettings& sels, const SELSelection& selection);
// SEL BEAM|PILE [id n] APPLY {ydistribution|zdistribution value}...
void SELApplyDistributedLoad(CommandType& interp, SELSettings& sels, const SELSelection& selection);
// SEL BEAM [id n] PROPERTY keyword value ... and the same for piles, which
// have the beam's keywords and their own.
void SetBeamProperties(CommandType& interp, SELSettings& sels, const SELSelection& selection);
void SetPileProperties(CommandType& interp, SELSettings& sels, const SELSelection& selection);
