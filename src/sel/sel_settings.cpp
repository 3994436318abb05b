#include "sel/sel_settings.h"

#include "base/except.h"
#include "base/savestream.h"
#include "model/restore_fields.h"

void SELSettings::Save(SaveStream& s) const {
  elements.Save(s);
  nodes.Save(s);
  links.Save(s);
  s.WriteU8(scaleRotationalMass ? 1 : 0);
  s.WriteI32(dampingScheme);
  s.WriteF64(rayleighAlpha);
  s.WriteF64(rayleighBeta);
  s.WriteF64(safetyFactor);
  s.WriteF64(criticalTimestep);
  s.WriteF64(linerGapFactor);
  s.WriteF64(zoneTolerance);
  s.WriteF64(nodeTolerance);
  s.WriteU8(v20NodeCommand ? 1 : 0);
}

void SELSettings::Restore(SaveStream& s) {
  const int32_t v = FileVersion();
  elements.Restore(s);
  nodes.Restore(s);
  links.Restore(s);
  scaleRotationalMass = s.ReadFlag() != 0;
  dampingScheme = s.ReadI32();
  if (dampingScheme < kLocalDamping || dampingScheme > kRayleighDamping) s.ReadFailure();
  rayleighAlpha = s.ReadF64();
  rayleighBeta = s.ReadF64();
  safetyFactor = s.ReadF64();
  criticalTimestep = s.ReadF64();
  if (v >= 157) {
    linerGapFactor = s.ReadF64();
    zoneTolerance = s.ReadF64();
    nodeTolerance = s.ReadF64();
  }
  if (v >= 159) v20NodeCommand = s.ReadFlag() != 0;
}

void SELSettings::Remap() {
  elements.Remap();
  nodes.Remap();
  links.Remap(nodes);
  // A node and its link name each other; a file in which they do not is
  // damaged. The pointers that do not match are dropped first, so that
  // clearing the model afterwards deletes every link once.
  bool damaged = false;
  // Every element stands on nodes of the list.
  for (const SEL* s : elements)
    for (int k = 0; k < s->NodeCount(); ++k)
      if (!s->Node(k)) damaged = true;
  for (SELNd* node : nodes) {
    SELLink* link = node->Link();
    if (link && link->Source() != node) {
      node->SetLink(nullptr);
      damaged = true;
    }
  }
  for (SELLink* link : links) {
    // A link ties its node to something: a target that did not come back
    // would be followed by the first step.
    if (!link->TargetNode() && !link->TargetZone()) damaged = true;
    if (link->Source() && link->Source()->Link() == link) continue;
    link->DropSource();
    damaged = true;
  }
  if (damaged) throw KWRExcept("Error reading save file");
}

void SELSettings::Reset() {
  zoneTolerance = 1e-5;
  nodeTolerance = 1e-5;
  v20NodeCommand = false;
  dampingScheme = kLocalDamping;
  scaleRotationalMass = false;
  linerGapFactor = 0.1;
  safetyFactor = 1.0;
  criticalTimestep = 1.0;
  rayleighAlpha = 0.0;
  rayleighBeta = 0.0;
  elements.Reset();
  nodes.Reset();
  links.Reset();
}
