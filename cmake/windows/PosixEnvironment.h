#pragma once

// The tests set and clear environment variables the POSIX way; the Windows C runtimes have only
// _putenv_s. Forced into the test programs of the Windows builds (tests/CMakeLists.txt).

#if defined (_WIN32) && defined (__cplusplus)
 #include <cstdlib>

inline int setenv (const char* name, const char* value, int overwrite)
{
    if (overwrite == 0 && std::getenv (name) != nullptr)
        return 0;

    return _putenv_s (name, value);
}

// An empty value removes the variable on Windows.
inline int unsetenv (const char* name)
{
    return _putenv_s (name, "");
}
#endif
