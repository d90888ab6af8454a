#pragma once
// The process-wide pool of shared RGBA8 render targets. Instances that draw
// at the same size in the same GL context (the reduced-size main target, the
// debris source) share one target by reference count instead of each holding
// a full frame. Entries are keyed by the GL context current when they are
// made, so contexts never see each other's objects.
//
// Use from the host's render thread with the instance's context current:
//
//     PooledTargetHandle scaled;            // a member of the instance
//     if (acquirePooledTarget(scaled, w, h))  // every frame; cheap while size
//         draw into scaled.framebufferId();  // and context hold
//     ...
//     releasePooledTarget(scaled);          // in OnGLStop
//
// A handle must be released in GL teardown while its context is current;
// destroying a handle does not release it (no GL work in destructors).

#include "gltoolkit/RenderTarget.h"
#include "platform/Platform.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace fx {

struct PooledTargetEntry {
    platform::GLContextHandle context = nullptr;
    int width = 0;
    int height = 0;
    GLenum internalFormat = GL_RGBA8;
    int referenceCount = 0;
    ffglex::RenderTarget target;
};

// Refers to one pool entry, or to none. Not copyable: each handle holds one
// reference.
class PooledTargetHandle {
public:
    PooledTargetHandle() = default;
    PooledTargetHandle(const PooledTargetHandle&) = delete;
    PooledTargetHandle& operator=(const PooledTargetHandle&) = delete;

    bool empty() const { return entry == nullptr; }
    // The shared target; null while the handle is empty.
    const ffglex::RenderTarget* target() const { return entry ? &entry->target : nullptr; }
    GLuint framebufferId() const { return entry ? entry->target.GetFramebufferId() : 0; }
    GLuint textureId() const { return entry ? entry->target.GetTextureId() : 0; }
    int width() const { return entry ? entry->width : 0; }
    int height() const { return entry ? entry->height : 0; }

private:
    friend class RenderTargetPool;
    PooledTargetEntry* entry = nullptr;
};

class RenderTargetPool {
public:
    // The one pool of the process, made on first use and never freed.
    static RenderTargetPool& instance();

    // Makes the handle refer to an RGBA8 target of width x height in the
    // current GL context, sharing an existing one when possible. False, with
    // the handle empty, when no context is current, a side is below 1 or
    // beyond what the context can make, or the target cannot be created (no
    // entry is left behind then).
    bool acquire(PooledTargetHandle& handle, int width, int height);

    // Drops the handle's reference; the last one removes the entry and
    // releases its target. The GL objects are deleted only while the entry's
    // own context is current; from another context they are left to theirs.
    // An empty handle is left alone.
    void release(PooledTargetHandle& handle);

    // Diagnostics and tests.
    std::size_t entryCount() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return entries.size();
    }
    int referenceCount(const PooledTargetHandle& handle) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return handle.entry ? handle.entry->referenceCount : 0;
    }

private:
    RenderTargetPool() = default;
    static bool matches(const PooledTargetEntry& entry, platform::GLContextHandle context, int width, int height);
    void releaseLocked(PooledTargetHandle& handle);

    // Instances in different contexts may render on different threads at
    // once: every use of the entries holds this lock.
    mutable std::mutex mutex;
    std::vector<std::unique_ptr<PooledTargetEntry>> entries;
};

// The pipeline's calls, on the process-wide pool.
bool acquirePooledTarget(PooledTargetHandle& handle, int width, int height);
void releasePooledTarget(PooledTargetHandle& handle);

} // namespace fx
