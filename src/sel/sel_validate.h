// The structural elements before cycling: settings that cannot work are
// refused, every element forms its stiffness, nodes are prepared, links
// follow their zones, node-local systems are oriented, link springs take
// their properties from the elements, properties are checked, and node
// stiffness (and in the dynamic mode node mass and the critical time step)
// is gathered.
#pragma once

#include <cstdint>

#include "base/matrix.h"
#include "base/string.h"

class CommandType;
class LogStream;
class SEL;
class SELLink;
class SELNd;
class SELSettings;

// Throws on the first failure (SELExcept or QJExcept with the object named);
// work done before it stays.
void ValidateSELs(SELSettings& sels, CommandType& out, bool dynamic, bool largeStrain);

// The node-local systems of the nodes of one element type, from the
// elements' axes.
void SetNodeLocalSystems(SELSettings& sels, LogStream& out, int32_t type);
// Adds an element's axis to the node's running sum (opposite directions add
// up); warns when it turns from the sum by more than 30 degrees, and answers
// whether it warned.
bool AccumulateAlignment(LogStream& out, const Vec3& direction, SELNd& node);
// Node-local systems of every type, then the link springs of every type.
void AssembleAllLinks(SELSettings& sels, LogStream& out);

// The texts that name an object in a message.
String DescribeSEL(const SEL& element, const String& text);
String DescribeLink(const SELLink& link, const String& text);
String DescribeNode(const SELNd& node, const String& text);
