#pragma once
// The process-wide list of linked programs, keyed by GL context and source
// text. Its mutex guards the list only; it is never held across a compile.

#include "gltoolkit/GL.h"
#include "platform/Platform.h"

#include <list>
#include <memory>
#include <mutex>
#include <string>

namespace ffglex {

struct ProgramCacheEntry {
    platform::GLContextHandle context = nullptr;
    std::string key;
    int users = 0;
    GLuint program = 0;
};

class ProgramCache {
public:
    static ProgramCache& Instance();

    // The first entry of this context and key whose program still exists,
    // with one more user; null when there is none.
    ProgramCacheEntry* Acquire(platform::GLContextHandle context, const std::string& key);
    ProgramCacheEntry* Add(platform::GLContextHandle context, std::string key, GLuint program);
    // Drops one user; when it was the last, removes the entry and returns its
    // program for the caller to delete (0 otherwise).
    GLuint Drop(ProgramCacheEntry* entry);

    size_t EntryCount();

private:
    std::mutex mutex;
    std::list<std::unique_ptr<ProgramCacheEntry>> entries;
};

} // namespace ffglex
