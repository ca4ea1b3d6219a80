# mpeg2-settings validate: the conformance and robustness run over the plug-in.
target_sources(mpeg2-settings PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Validate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Rig.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EditCheck.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Exports.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Lifecycle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Schema.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Edits.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Hostile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Persistence.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Concurrency.cpp
)
# Its sources include the tool's headers by name, as the tool's own sources do.
target_include_directories(mpeg2-settings PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
# The concurrency category starts threads.
find_package(Threads REQUIRED)
target_link_libraries(mpeg2-settings PRIVATE Threads::Threads)
