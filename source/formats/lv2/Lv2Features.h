#pragma once

// Reading the features a host hands the plug-in and its window.

#include "lv2/core/lv2.h"

#include <cstring>

namespace morvane::lv2
{
/** The feature of `uri` in the host's null-terminated list, or nullptr when the host gives none. */
inline const LV2_Feature* findFeature (const LV2_Feature* const* features, const char* uri) noexcept
{
    if (features != nullptr)
        for (auto* const* f = features; *f != nullptr; ++f)
            if ((*f)->URI != nullptr && std::strcmp ((*f)->URI, uri) == 0)
                return *f;

    return nullptr;
}

/** The data of the feature of `uri`, or nullptr when the host gives none. */
template <typename Data>
const Data* featureData (const LV2_Feature* const* features, const char* uri) noexcept
{
    const auto* feature = findFeature (features, uri);
    return feature != nullptr ? static_cast<const Data*> (feature->data) : nullptr;
}
} // namespace morvane::lv2
