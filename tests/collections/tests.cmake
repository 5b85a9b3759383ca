# The collection tests run on the store's test scene.
target_sources(test_collections PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/store/StoreScene.cpp)
target_include_directories(test_collections PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/store)
