# mpeg2-settings panel: an HTTP server (Debian's cpp-httplib) and the page it serves,
# whose HTML, CSS and JavaScript are compiled into the program.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CPP_HTTPLIB IMPORTED_TARGET cpp-httplib)
if(NOT CPP_HTTPLIB_FOUND)
  message(STATUS "cpp-httplib not found: mpeg2-settings is built without the panel")
  return()
endif()

set(panel_web_dir ${CMAKE_CURRENT_LIST_DIR}/web)
file(GLOB_RECURSE panel_web_files CONFIGURE_DEPENDS ${panel_web_dir}/*)
set(panel_web_source ${CMAKE_CURRENT_BINARY_DIR}/panel/WebFiles.cpp)
add_custom_command(
  OUTPUT ${panel_web_source}
  COMMAND ${CMAKE_COMMAND} -DWEB=${panel_web_dir} -DOUT=${panel_web_source}
          -P ${CMAKE_CURRENT_LIST_DIR}/Embed.cmake
  DEPENDS ${panel_web_files} ${CMAKE_CURRENT_LIST_DIR}/Embed.cmake
  COMMENT "Embedding the panel's page")

target_sources(mpeg2-settings PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/PanelModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PanelExport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PanelServer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Server.cpp
  ${panel_web_source})
target_link_libraries(mpeg2-settings PRIVATE PkgConfig::CPP_HTTPLIB)
target_compile_definitions(mpeg2-settings PRIVATE MPEG2_SETTINGS_WITH_PANEL)
set(MPEG2_SETTINGS_WITH_PANEL ON CACHE INTERNAL "mpeg2-settings is built with the panel")
