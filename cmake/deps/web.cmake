# HTTPS requests (libcurl), the protected credential store (libsecret where a
# Secret Service runs) and SHA-256 for the device id (OpenSSL).
pkg_check_modules(TUVO_CURL REQUIRED IMPORTED_TARGET libcurl>=7.85)
pkg_check_modules(TUVO_SECRET REQUIRED IMPORTED_TARGET libsecret-1)
find_package(OpenSSL 3 REQUIRED)
list(APPEND TUVO_HOST_LIBS PkgConfig::TUVO_CURL PkgConfig::TUVO_SECRET OpenSSL::Crypto)

# The HTTPS test peer; only the test support library links it (tests/web/tests.cmake).
if(TUVO_BUILD_TESTS)
  pkg_check_modules(TUVO_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  find_program(TUVO_OPENSSL_EXECUTABLE openssl REQUIRED)
endif()
