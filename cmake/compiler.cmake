add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Werror)

set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
# The build type of the sanitizers: quick to build, with the library's own bounds checks.
set(CMAKE_CXX_FLAGS_CHECKED "-O1 -g1 -fno-omit-frame-pointer -D_GLIBCXX_ASSERTIONS")

set(TOLVEN_SANITIZERS "" CACHE STRING "The argument of -fsanitize=, or empty")
if(TOLVEN_SANITIZERS)
  add_compile_options(-fsanitize=${TOLVEN_SANITIZERS} -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${TOLVEN_SANITIZERS})
endif()

# All sources in the given folders, relative to the calling CMakeLists.txt.
function(tolven_sources variable)
  list(TRANSFORM ARGN APPEND /*.cpp OUTPUT_VARIABLE patterns)
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  set(${variable} ${sources} PARENT_SCOPE)
endfunction()
