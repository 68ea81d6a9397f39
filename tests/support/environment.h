// The environment variables that the module reads.
#pragma once

#include <cstdlib>

namespace tolven::test {

// A null value removes the variable.
inline void SetEnvironment(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value != nullptr ? value : "");
#else
  value != nullptr ? setenv(name, value, 1) : unsetenv(name);
#endif
}

}  // namespace tolven::test
