// The elements, nodes and links alive now, by the address of their list
// node, each with the serial it was made with (never 0, never given twice
// until the counter wraps). Whatever holds one of them beyond a command (a
// script's pointer, a history) keeps the serial beside it and finds out in
// constant time whether the object is still the one it took.
#pragma once

#include <cstdint>

class LinkListNode;
class SaveStream;
class ZoltValue;

// 0 for an object that is not alive.
uint32_t SELObjectSerial(const LinkListNode* object);
// How many objects have been destroyed: while it stands where it stood when
// a holder took an object, that object is certainly alive.
uint32_t SELObjectsDestroyed();

// Whether a script's pointer to an element, node or link (kinds 105-107)
// still names its object: its owner word holds the object's serial (high
// half) and the count of destroyed objects when it was made (low half).
// Other values: true.
bool SELPointerAlive(const ZoltValue& value);
// An extra value as the save file holds it: a pointer whose object has gone
// is written as the null pointer.
void SaveSELExtra(SaveStream& stream, const ZoltValue& extra);
// Made and destroyed with the objects.
uint32_t RegisterSELObject(const LinkListNode* object);
void ForgetSELObject(const LinkListNode* object);
