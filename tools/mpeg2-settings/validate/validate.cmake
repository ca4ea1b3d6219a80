# mpeg2-settings validate: the conformance and robustness run over the plug-in, a
# front end on the tool's core.
add_library(mpeg2toolvalidate STATIC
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
# The concurrency category starts threads.
find_package(Threads REQUIRED)
target_link_libraries(mpeg2toolvalidate PUBLIC mpeg2toolcore PRIVATE Threads::Threads
  mpeg2_warnings)
