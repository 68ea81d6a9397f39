# The tests, built for Windows and run under Wine.
#
# These stay out, by the _linux_test in their names:
#   bio/dialog_linux_test.cpp          a lost X display, and X's keyboard layouts
#   faults/host_memory_linux_test.cpp  an operator new that the module shares with its host
#   module/loading_linux_test.cpp      nm and ldd, and a libcrypto that is shared with the host
#   pki/memory_linux_test.cpp          glibc's and the kernel's figures of memory use
#   pki/peers_linux_test.cpp           the commands openssl and certtool
#   platform/platform_linux_test.cpp   file modes, LD_LIBRARY_PATH and locales

set(CMAKE_CROSSCOMPILING_EMULATOR wine)

# The tests spend their time in the module and the card, and build twice as fast unoptimised.
set(CMAKE_CXX_FLAGS_RELEASE "-O0 -Wa,-mbig-obj")

# The JSON reader is all headers, but Linux's other headers must stay out of sight.
file(CREATE_LINK /usr/include/nlohmann ${CMAKE_CURRENT_BINARY_DIR}/nlohmann SYMBOLIC)
include_directories(SYSTEM ${CMAKE_CURRENT_BINARY_DIR})

# Debian has GoogleTest for Windows only as source, which is not held to our warnings.
block()
  string(APPEND CMAKE_CXX_FLAGS_RELEASE " -w")
  add_subdirectory(/usr/src/googletest googletest EXCLUDE_FROM_ALL SYSTEM)
endblock()

link_libraries(OpenSSL::GostEngine)

# Two checks look at the DLL and its work from Linux.
add_test(NAME headers COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/module/check-dll $<TARGET_FILE:tolven>)
add_test(NAME signature COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/pki/check-signature signed)
set_tests_properties(signature PROPERTIES FIXTURES_REQUIRED signed)
cmake_language(DEFER CALL set_tests_properties pki PROPERTIES FIXTURES_SETUP signed)

# Thousands of runs of the card in one process.
cmake_language(DEFER CALL set_tests_properties faults PROPERTIES TIMEOUT 1200)
