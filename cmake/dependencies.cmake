find_package(Threads REQUIRED)
find_package(OpenSSL 3.0 REQUIRED COMPONENTS Crypto)
# GOST keys come from an engine, an interface that OpenSSL 3 keeps but calls deprecated.
target_compile_definitions(OpenSSL::Crypto INTERFACE OPENSSL_SUPPRESS_DEPRECATED)
find_package(CURL 7.85 REQUIRED)

# Only the stand-ins use libgcrypt, so that the card and the module share no cryptography.
find_path(GCRYPT_INCLUDE_DIR gcrypt.h REQUIRED)
find_library(GCRYPT_LIBRARY gcrypt REQUIRED)
add_library(Gcrypt::Gcrypt INTERFACE IMPORTED)
target_include_directories(Gcrypt::Gcrypt INTERFACE ${GCRYPT_INCLUDE_DIR})
target_link_libraries(Gcrypt::Gcrypt INTERFACE ${GCRYPT_LIBRARY})
