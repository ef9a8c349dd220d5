#pragma once
// xcb replies are malloc()ed: owned here, freed with free().

#include <cstdlib>
#include <memory>

namespace platform::x11 {

template <typename T> struct Freer {
    void operator()(T* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, Freer<T>>;

} // namespace platform::x11
