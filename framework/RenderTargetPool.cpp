#include "framework/RenderTargetPool.h"

#include <algorithm>

namespace fx {

namespace {

// The largest side the current context can both texture and draw into.
int largestTargetSide()
{
    GLint textureSide = 0;
    GLint viewportDims[2] = {0, 0};
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &textureSide);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewportDims);
    return std::min({textureSide, viewportDims[0], viewportDims[1]});
}

} // namespace

RenderTargetPool& RenderTargetPool::instance()
{
    // Lives until the module is unloaded. Instances never free GL objects
    // from destructors, so nothing reaches into the pool while it goes.
    static RenderTargetPool pool;
    return pool;
}

bool RenderTargetPool::matches(const PooledTargetEntry& entry, platform::GLContextHandle context, int width,
                               int height)
{
    return entry.context == context && entry.width == width && entry.height == height &&
           entry.internalFormat == GL_RGBA8 && entry.target.Exists();
}

bool RenderTargetPool::acquire(PooledTargetHandle& handle, int width, int height)
{
    const platform::GLContextHandle context = platform::currentGLContext();
    std::lock_guard<std::mutex> lock(mutex);
    if (handle.entry && matches(*handle.entry, context, width, height))
        return true;
    releaseLocked(handle);

    if (!context || width < 1 || height < 1)
        return false;
    for (const auto& entry : entries) {
        if (matches(*entry, context, width, height)) {
            ++entry->referenceCount;
            handle.entry = entry.get();
            return true;
        }
    }

    const int largest = largestTargetSide();
    if (width > largest || height > largest)
        return false;
    auto entry = std::make_unique<PooledTargetEntry>();
    entry->context = context;
    entry->width = width;
    entry->height = height;
    entry->referenceCount = 1;
    if (!entry->target.Create(static_cast<GLuint>(width), static_cast<GLuint>(height), GL_RGBA8))
        return false;
    handle.entry = entry.get();
    entries.push_back(std::move(entry));
    return true;
}

void RenderTargetPool::release(PooledTargetHandle& handle)
{
    std::lock_guard<std::mutex> lock(mutex);
    releaseLocked(handle);
}

void RenderTargetPool::releaseLocked(PooledTargetHandle& handle)
{
    PooledTargetEntry* const entry = handle.entry;
    if (!entry)
        return;
    handle.entry = nullptr;
    if (--entry->referenceCount >= 1)
        return;
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [entry](const std::unique_ptr<PooledTargetEntry>& e) { return e.get() == entry; });
    // GL names belong to their context: deleting them from another one would
    // delete whatever that context calls by the same numbers.
    if (entry->context == platform::currentGLContext())
        entry->target.Release();
    if (found != entries.end())
        entries.erase(found);
}

bool acquirePooledTarget(PooledTargetHandle& handle, int width, int height)
{
    return RenderTargetPool::instance().acquire(handle, width, height);
}

void releasePooledTarget(PooledTargetHandle& handle) { RenderTargetPool::instance().release(handle); }

} // namespace fx
