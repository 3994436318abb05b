/*
 * Saves and restores a group's name and optional colour, and finds groups by walking a model's
 * list in order, appending a new one when no name matches.
 */
#include "model/group.h"

#include "base/savestream.h"
#include "model/model.h"
#include "model/restore_fields.h"

ModelList<Group>& GroupList() { return CurrentModel().Groups(); }

void Group::Save(SaveStream& s) const {
  SaveString(s, name_);
  s.WriteU8(color_ ? 1 : 0);
  if (color_) color_->Write(s);
}

void Group::Restore(SaveStream& s) {
  RestoreString(s, name_);
  if (!s.ReadFlag()) {
    color_.reset();
    return;
  }
  // Read fills an existing Color, so an empty optional gets one first.
  if (!color_) color_ = Color(1.0, 1.0, 1.0);
  color_->Read(s);
}

Group* FindGroup(ModelList<Group>& groups, const String& name) {
  for (Group* g : groups)
    if (g->Name() == name) return g;
  return nullptr;
}

Group* FindGroup(const String& name) { return FindGroup(GroupList(), name); }

bool IsNoGroupName(const String& name) {
  if (name.IsEmpty()) return true;
  String lower = name;
  lower.ToLower();
  return lower.str() == "none";
}

Group* FindOrCreateGroup(ModelList<Group>& groups, const String& name) {
  // The lookup comes before the name test, so a group already listed as "none" is still returned.
  if (Group* g = FindGroup(groups, name)) return g;
  if (IsNoGroupName(name)) return nullptr;
  return static_cast<Group*>(groups.Append(new Group(name)));
}

Group* FindOrCreateGroup(const String& name) { return FindOrCreateGroup(GroupList(), name); }

Group* GetGroupByIndex(uint32_t index) { return static_cast<Group*>(GroupList().GetByIndex(index)); }
