# The toolchain for Windows x64: Debian's mingw-w64, in the flavour that has std::thread.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Windows has none of the compiler's run-time libraries, so every binary carries its own.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -static)

# Headers and libraries come from scripts/windows-dependencies or from Debian's packages for
# Windows, never from those for Linux.
cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH TOLVEN_WINDOWS_DEPENDENCIES)
cmake_path(APPEND TOLVEN_WINDOWS_DEPENDENCIES build windows-dependencies)
set(CMAKE_FIND_ROOT_PATH ${TOLVEN_WINDOWS_DEPENDENCIES} /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
