#pragma once
// Helpers for the tests that drive the built modules through plugMain.

#include "programs/kit/Module.h"

#include <memory>
#include <string>

namespace vesktest {

// The modules as built next to the tests, loaded once for the whole run.
// Tests that use them leave no instance behind.
hostkit::Module& veskGoo();
hostkit::Module& testModule();

// A module loaded from a private copy of its file, so its process-wide state
// (prototype, loader flags) starts fresh whatever earlier tests did. The copy
// is deleted once loaded; destruction de-initialises (code 2) and unloads.
class FreshModule {
public:
    explicit FreshModule(const std::string& path);
    ~FreshModule();
    FreshModule(const FreshModule&) = delete;
    FreshModule& operator=(const FreshModule&) = delete;

    bool loaded() const { return module.loaded(); }
    const std::string& error() const { return loadError; }
    hostkit::Module& operator*() { return module; }
    hostkit::Module* operator->() { return &module; }

private:
    hostkit::Module module;
    std::string loadError;
};

// The test effect's call log (its "Calls" text parameter, read with code 9).
std::string callLog(const hostkit::Module& module, void* instance);
// The number of test-effect objects alive in that module, read through an
// instance without creating a prototype.
float liveObjects(const hostkit::Module& module, void* instance);

} // namespace vesktest
