#pragma once

#include <cstddef>
#include <cstdint>

namespace morvane
{
/**
    True when `bytes` is well-formed UTF-8 (RFC 3629: sequences of one to four bytes, lead bytes
    0xc2 to 0xf4) up to `size` or the first zero byte. JUCE's text and XML readers step past the
    end of their buffer on malformed sequences, so text from outside (a host's state, a preset file)
    is checked with this before it reaches them.
*/
inline bool isWellFormedUtf8 (const std::uint8_t* bytes, std::size_t size) noexcept
{
    for (std::size_t i = 0; i < size && bytes[i] != 0;)
    {
        const auto lead = bytes[i];
        const std::size_t extra = lead < 0x80 ? 0 : lead >= 0xc2 && lead <= 0xdf ? 1 : lead >= 0xe0 && lead <= 0xef ? 2 : lead >= 0xf0 && lead <= 0xf4 ? 3 : 4;
        if (extra > 3 || i + extra >= size)
            return extra == 0;
        for (std::size_t k = 1; k <= extra; ++k)
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}
} // namespace morvane
