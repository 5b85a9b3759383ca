# QR codes: libqrencode writes them, zxing-cpp reads them back (scanning, tests).
pkg_check_modules(TUVO_QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
pkg_check_modules(TUVO_ZXING REQUIRED IMPORTED_TARGET zxing)
list(APPEND TUVO_HOST_LIBS PkgConfig::TUVO_QRENCODE PkgConfig::TUVO_ZXING)
