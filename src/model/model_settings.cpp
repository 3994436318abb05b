/*
 * Resets, saves and restores the settings block as a bare run of values with no tags or lengths,
 * so Save and Restore must agree on the order and width of each field. Save writes a single
 * layout, while Restore branches on the file's version to accept older ones. The display history
 * and symbol travel as indices: Restore parks them, and ResolveDisplay later looks them up in the
 * script.
 */
#include "model/model_settings.h"

#include "base/savestream.h"
#include "model/model.h"
#include "model/services.h"

ModelSettings& Settings() { return CurrentModel().Settings(); }

void ModelSettings::Reset() {
  // Copied out first because the assignment below overwrites the whole record, unsaved fields
  // included.
  const bool keepCppudm = cppudm;
  *this = ModelSettings();
  cppudm = keepCppudm;
}

namespace {
void WriteBool(SaveStream& s, bool v) { s.WriteU8(v ? 1 : 0); }
bool ReadBool(SaveStream& s) { return s.ReadU8() != 0; }
void Skip(SaveStream& s, int doubles) {
  for (int i = 0; i < doubles; ++i) s.ReadF64();
}
}  // namespace

void StepSums::Save(SaveStream& s) const {
  s.WriteF64(unbalanced);
  s.WriteF64(previousUnbalanced);
  s.WriteF64(forces);
  s.WriteF64(localRatio);
}

void StepSums::Restore(SaveStream& s) {
  unbalanced = s.ReadF64();
  previousUnbalanced = s.ReadF64();
  forces = s.ReadF64();
  localRatio = s.ReadF64();
}

void ModelSettings::Save(SaveStream& s, ScriptLink& script) const {
  for (double d : devicePlacement) s.WriteF64(d);
  WriteBool(s, largeStrain);
  s.WriteF64(timestep);
  s.WriteF64(forceRatio);
  s.WriteF64(waterDensity);
  WriteBool(s, porePressure);
  for (double g : gravity) s.WriteF64(g);
  s.WriteI32(ratioType);
  WriteBool(s, mechanical);
  WriteBool(s, reserved);
  s.WriteI32(dampingType);
  s.WriteF64(unbalancedForce);
  s.WriteF64(areaTotal);
  // Holds a place in the layout: Restore reads one byte here and drops it, so leaving it out would
  // shift the fields that follow.
  s.WriteU8(0);
  sums.Save(s);
  s.WriteF64(dampingFactor);
  s.WriteI32(historySteps);
  s.WriteI32(totalCycles);
  s.WriteI32(solveCount);
  s.WriteI32(geometryInterval);
  s.WriteI32(historyInterval);
  s.WriteI32(stepLimit);
  s.WriteI32(plotInterval);
  s.WriteF64(forceLimit);
  s.WriteF64(ratioLimit);
  s.WriteI32(substepLimit);
  WriteBool(s, solveSlave);
  s.WriteI32(zoneExtras);
  s.WriteI32(gpExtras);
  WriteBool(s, cycleDisplay);
  // Index 0 stands for no object; ResolveDisplay turns it back into null.
  s.WriteU32(displayHistory ? script.HistoryIndex(displayHistory) : 0);
  s.WriteU32(displaySymbol ? script.SymbolIndex(displaySymbol) : 0);
  WriteBool(s, cppudm);
  WriteBool(s, fosKnown);
  s.WriteF64(fos);
  s.WriteF64(geometryRatio);
  WriteBool(s, tracking);
  s.WriteI32(trackCount);
  s.WriteF64(trackReal);
}

void ModelSettings::Restore(SaveStream& s, int32_t v) {
  Skip(s, v >= 310 ? 4 : 2);
  largeStrain = ReadBool(s);
  timestep = s.ReadF64();
  forceRatio = s.ReadF64();
  waterDensity = s.ReadF64();
  porePressure = ReadBool(s);
  for (double& g : gravity) g = s.ReadF64();
  ratioType = s.ReadI32();
  mechanical = ReadBool(s);
  reserved = v >= 96 ? ReadBool(s) : true;
  if (v >= 10) {
    dampingType = s.ReadI32();
  } else {
    // Older files: a one-byte code 1, 2 or 3 and two doubles.
    uint8_t code = s.ReadU8();
    // Codes 1 to 3 become 0 to 2, so a stored 3 gives 2; other codes fall back to 0.
    dampingType = code >= 1 && code <= 3 ? code - 1 : 0;
    Skip(s, 2);
  }
  // The two tests add up: a version 9 file skips five doubles here, version 12 two, version 15
  // none.
  if (v < 15) Skip(s, 2);
  if (v < 10) Skip(s, 3);
  unbalancedForce = s.ReadF64();
  areaTotal = s.ReadF64();
  s.ReadU8();
  sums.Restore(s);
  dampingFactor = s.ReadF64();
  historySteps = s.ReadI32();
  totalCycles = s.ReadI32();
  solveCount = v >= 130 ? s.ReadI32() : 0;
  geometryInterval = s.ReadI32();
  historyInterval = s.ReadI32();
  stepLimit = s.ReadI32();
  plotInterval = s.ReadI32();
  forceLimit = s.ReadF64();
  ratioLimit = s.ReadF64();
  substepLimit = s.ReadI32();
  solveSlave = ReadBool(s);
  zoneExtras = s.ReadI32();
  gpExtras = s.ReadI32();
  // Extra-variable counts size the arrays of every zone and grid-point made later.
  if (zoneExtras < 0 || gpExtras < 0) s.ReadFailure();
  // AfterRestore skips ResolveDisplay for files before version 14, so their pointers stay null
  // from here.
  displayHistory = nullptr;
  displaySymbol = nullptr;
  if (v >= 14) {
    cycleDisplay = ReadBool(s);
    displayHistoryIndex = s.ReadU32();
    displaySymbolIndex = s.ReadU32();
  } else {
    cycleDisplay = false;
    displayHistoryIndex = 0;
    displaySymbolIndex = 0;
  }
  cppudm = v >= 138 ? ReadBool(s) : false;
  // The factor is a double from version 310 and a float from 152 to 309; reading the wrong width
  // would misplace the later fields.
  if (v >= 310) {
    fosKnown = ReadBool(s);
    fos = s.ReadF64();
  } else if (v >= 152) {
    fosKnown = ReadBool(s);
    fos = static_cast<double>(s.ReadF32());
  } else {
    fosKnown = false;
    fos = 0.0;
  }
  geometryRatio = v >= 198 ? s.ReadF64() : 0.0;
  tracking = v >= 302 ? ReadBool(s) : false;
  trackCount = v >= 313 ? s.ReadI32() : 0;
  trackReal = v >= 314 ? s.ReadF64() : 0.0;
}

void ModelSettings::ResolveDisplay(ScriptLink& script) {
  displayHistory = displayHistoryIndex ? script.HistoryByIndex(displayHistoryIndex) : nullptr;
  displaySymbol = displaySymbolIndex ? script.SymbolByIndex(displaySymbolIndex) : nullptr;
  // The indices are spent once resolved, so a second call without a new Restore would set both
  // pointers to null.
  displayHistoryIndex = 0;
  displaySymbolIndex = 0;
}
