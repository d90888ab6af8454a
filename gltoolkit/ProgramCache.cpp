/*
 * Shares linked programs through a user count per entry. Acquire finds a live entry and counts one
 * more user, Add registers a new program with one user, and Drop counts one off and hands back the
 * program when none remain. The list owns the entries, so a pointer stays valid until Drop removes
 * its entry.
 */
#include "gltoolkit/ProgramCache.h"

namespace ffglex {

ProgramCache& ProgramCache::Instance()
{
    // Built on first use; C++ makes this initialisation thread-safe.
    static ProgramCache cache;
    return cache;
}

ProgramCacheEntry* ProgramCache::Acquire(platform::GLContextHandle context, const std::string& key)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& entry : entries) {
        // A program the host's context lost (or deleted) is skipped, not reused.
        if (entry->context == context && entry->key == key && glIsProgram(entry->program)) {
            ++entry->users;
            return entry.get();
        }
    }
    return nullptr;
}

ProgramCacheEntry* ProgramCache::Add(platform::GLContextHandle context, std::string key, GLuint program)
{
    auto entry = std::make_unique<ProgramCacheEntry>();
    entry->context = context;
    entry->key = std::move(key);
    entry->users = 1;
    entry->program = program;
    ProgramCacheEntry* raw = entry.get();
    // The entry is built before locking; only the insertion into the list needs the mutex.
    std::lock_guard<std::mutex> lock(mutex);
    entries.push_back(std::move(entry));
    return raw;
}

GLuint ProgramCache::Drop(ProgramCacheEntry* entry)
{
    std::lock_guard<std::mutex> lock(mutex);
    // This is the count before the decrement, so 1 means this was the last user. remove_if then
    // frees the entry, and the caller must not touch it afterwards.
    const int before = entry->users--;
    if (before > 1)
        return 0;
    GLuint program = entry->program;
    entries.remove_if([entry](const std::unique_ptr<ProgramCacheEntry>& e) { return e.get() == entry; });
    return program;
}

size_t ProgramCache::EntryCount()
{
    std::lock_guard<std::mutex> lock(mutex);
    return entries.size();
}

} // namespace ffglex
