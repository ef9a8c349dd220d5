// The property decoders on any bytes: the first two bytes choose the format
// and the type, the rest is the value as the server would return it.

#include "platform/x11/X11Properties.h"

#include <cstddef>
#include <cstdint>

using namespace platform::x11;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    static const std::uint8_t formats[] = {0, 8, 16, 32};
    static const std::uint32_t types[] = {kAtomAtom, kAtomCardinal, kAtomString, kAtomWindow};
    PropertyValue v{types[data[1] % 4], formats[data[0] % 4], size > 2 ? data + 2 : nullptr,
                    size - 2};
    for (auto type : types) {
        auto list = decodeList32(v, type);
        auto first = decodeFirst32(v, type);
        if (first && (list.empty() || list.front() != *first))
            __builtin_trap();
    }
    // A Latin-1 class becomes UTF-8: at most two bytes a character.
    auto cls = decodeClassName(v);
    auto text = decodeText(v);
    if (cls.size() > 2 * v.length || (text && text->size() > v.length))
        __builtin_trap();
    return 0;
}
