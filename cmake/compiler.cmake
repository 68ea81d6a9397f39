add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Werror)

set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
# The build type of the sanitizers: quick to build, with the library's own bounds checks.
set(CMAKE_CXX_FLAGS_CHECKED "-O1 -g1 -fno-omit-frame-pointer -D_GLIBCXX_ASSERTIONS")

set(TOLVEN_SANITIZERS "" CACHE STRING "The argument of -fsanitize=, or empty")
if(TOLVEN_SANITIZERS)
  add_compile_options(-fsanitize=${TOLVEN_SANITIZERS} -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${TOLVEN_SANITIZERS})
endif()

if(WIN32)
  add_compile_definitions(UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _POSIX_THREAD_SAFE_FUNCTIONS)
  add_link_options(-s LINKER:--dynamicbase,--high-entropy-va,--nxcompat)
  set(CMAKE_SHARED_LIBRARY_PREFIX "")
  set(other_system linux)
else()
  set(other_system windows)
endif()

# All sources in the given folders, relative to the calling CMakeLists.txt. NAME_linux.cpp and
# NAME_linux_test.cpp are for Linux alone, and likewise for Windows.
function(tolven_sources variable)
  list(TRANSFORM ARGN APPEND /*.cpp OUTPUT_VARIABLE patterns)
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  list(FILTER sources EXCLUDE REGEX "_${other_system}(_test)?\\.cpp$")
  set(${variable} ${sources} PARENT_SCOPE)
endfunction()
