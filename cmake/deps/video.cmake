# Video recordings: FFmpeg encodes H.264 and AAC into MP4, giflib writes GIF.
pkg_check_modules(TUVO_FFMPEG REQUIRED IMPORTED_TARGET libavcodec libavformat libavutil libswscale libswresample)
find_package(GIF REQUIRED)
list(APPEND TUVO_HOST_LIBS PkgConfig::TUVO_FFMPEG GIF::GIF)
