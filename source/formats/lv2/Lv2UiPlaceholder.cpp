// Until the plug-in has a window of its own in this binary, its bundle describes none.
#include "Lv2Instance.h"

namespace morvane::lv2
{
std::string describeUi (const std::string&, const std::string&) { return {}; }
} // namespace morvane::lv2
