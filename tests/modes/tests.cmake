# The display modes run on the store's scene (gallery, player, download peers).
target_sources(test_modes PRIVATE ${dir}/../store/StoreScene.cpp
                                  ${dir}/../store/LeakSuppressions.cpp)
target_include_directories(test_modes PRIVATE ${dir}/../store)
