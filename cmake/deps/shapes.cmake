# The shape templates read glyph outlines with FreeType from an installed font.
find_package(Freetype REQUIRED)
list(APPEND TUVO_HOST_LIBS Freetype::Freetype)
