// The part of an LV2 plug-in's binary that makes it one layout's plug-in. Compiled into each LV2
// target with that plug-in's generated identity header (name, URI, MORVANE_LV2_LAYOUT) in front.
#include "shell/BinaryLayout.h"

#ifndef MORVANE_LV2_LAYOUT
 #error "MORVANE_LV2_LAYOUT names the layout of this LV2 plug-in; the build gives it in a generated header"
#endif

namespace
{
const morvane::BinaryLayoutChoice layoutChoice { MorvaneLayout::MORVANE_LV2_LAYOUT };
} // namespace
