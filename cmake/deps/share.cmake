# The desktop share sheet: the XDG desktop portal's file chooser through libportal (GIO underneath).
pkg_check_modules(TUVO_PORTAL REQUIRED IMPORTED_TARGET libportal gio-2.0)
list(APPEND TUVO_HOST_LIBS PkgConfig::TUVO_PORTAL)
