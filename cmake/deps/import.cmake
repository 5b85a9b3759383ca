# Model-file import reads OBJ, STL, glTF and the other formats through Assimp.
find_package(assimp REQUIRED)
list(APPEND TUVO_HOST_LIBS assimp::assimp)
