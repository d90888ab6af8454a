#pragma once
// One of the GL loader's entry points replaced for a scope, so a test can
// count or fake what the GL answers: the loader keeps its entry points in
// shared variables, so the replacement sees every caller. `real` is the
// entry point it replaced, for the replacement to pass calls on.

#include "gltoolkit/GL.h"

#include <type_traits>

namespace vesktest {

template <auto& Entry>
class GLHook {
public:
    using Function = std::remove_reference_t<decltype(Entry)>;

    explicit GLHook(Function replacement)
    {
        real = Entry;
        Entry = replacement;
    }
    ~GLHook() { Entry = real; }
    GLHook(const GLHook&) = delete;
    GLHook& operator=(const GLHook&) = delete;

    static inline Function real = nullptr;
};

} // namespace vesktest
