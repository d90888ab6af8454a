#pragma once
// Sets or unsets one environment variable for a test's lifetime and puts the
// previous value back afterwards.

#include <cstdlib>
#include <optional>
#include <string>

namespace vesktest {

class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const char* variable) : name(variable)
    {
        if (const char* value = std::getenv(name))
            saved = value;
    }
    ~ScopedEnvironment()
    {
        if (saved)
            set(saved->c_str());
        else
            unset();
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void set(const char* value)
    {
#if defined(_WIN32)
        _putenv_s(name, value);
#else
        setenv(name, value, 1);
#endif
    }
    void unset()
    {
#if defined(_WIN32)
        _putenv_s(name, "");
#else
        unsetenv(name);
#endif
    }

private:
    const char* name;
    std::optional<std::string> saved;
};

} // namespace vesktest
