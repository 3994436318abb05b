// SEL LINK: one link from a node to a zone or to another node, links for
// every unlinked node of a range, and the settings of the links made:
// attachment per direction, spring values, sliding.
#pragma once

class CommandType;
class Range;
class SELSettings;

// SEL LINK [id n | cid n] source [target node | target zone] [tgt_num n].
void SELCreateLink(CommandType& interp, SELSettings& sels);
// SEL LINK NET: every unlinked node in the range to the zone that holds it.
void SELLinkNet(CommandType& interp, SELSettings& sels, const Range& range);
// SEL LINK ATTACH direction condition [direction condition ...].
void SELLinkAttach(CommandType& interp, SELSettings& sels, const Range& range);
// SEL LINK CONSTIT lindeform|nydeform dof keyword value [keyword value ...].
void SELLinkConstit(CommandType& interp, SELSettings& sels, const Range& range);
// SEL LINK SLIDE bool and SLIDE_TOL value: the node-to-zone links in the range.
void SELLinkSlide(CommandType& interp, SELSettings& sels, const Range& range);
void SELLinkSlideTol(CommandType& interp, SELSettings& sels, const Range& range);
