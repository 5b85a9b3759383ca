# Rendering, window and widgets: GLES 3 + EGL (Mesa), SDL2, Dear ImGui, stb, FreeType.
pkg_check_modules(TUVO_GLES REQUIRED IMPORTED_TARGET egl glesv2)
pkg_check_modules(TUVO_SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(TUVO_IMGUI REQUIRED IMPORTED_TARGET imgui freetype2)
pkg_check_modules(TUVO_STB REQUIRED IMPORTED_TARGET stb)
list(APPEND TUVO_HOST_LIBS PkgConfig::TUVO_GLES PkgConfig::TUVO_SDL2 PkgConfig::TUVO_IMGUI PkgConfig::TUVO_STB)
