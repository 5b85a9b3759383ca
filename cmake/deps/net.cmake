# The event-bus client: standalone Asio (header only) on one I/O thread, and
# OpenSSL for the certificate reader and the optional TLS wire.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
find_package(OpenSSL 3 REQUIRED)
add_library(tuvo_asio INTERFACE)
target_include_directories(tuvo_asio INTERFACE ${ASIO_INCLUDE_DIR})
target_compile_definitions(tuvo_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(tuvo_asio INTERFACE OpenSSL::SSL OpenSSL::Crypto Threads::Threads)
list(APPEND TUVO_HOST_LIBS tuvo_asio)
