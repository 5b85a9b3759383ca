# Math, JSON and threads are used by every layer.
add_library(tuvo_glm INTERFACE)
target_include_directories(tuvo_glm INTERFACE ${GLM_INCLUDE_DIR})
target_compile_definitions(tuvo_glm INTERFACE GLM_FORCE_XYZW_ONLY GLM_ENABLE_EXPERIMENTAL)
list(APPEND TUVO_HOST_LIBS tuvo_glm)
