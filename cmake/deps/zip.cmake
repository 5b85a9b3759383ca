# Zip archives: the upload package and the unpacking of downloaded creations.
pkg_check_modules(TUVO_ZIP REQUIRED IMPORTED_TARGET libzip)
list(APPEND TUVO_HOST_LIBS PkgConfig::TUVO_ZIP)
