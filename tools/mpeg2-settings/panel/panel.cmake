# mpeg2-settings panel: an HTTP server (Debian's cpp-httplib) and the page it serves,
# whose HTML, CSS and JavaScript are compiled into the panel module.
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

# A module of its own, which only the panel command opens: the HTTP library links
# OpenSSL, which no other command should map. It calls the program's functions,
# which the program exports, and builds against the program's headers.
add_library(mpeg2settings_panel MODULE
  ${CMAKE_CURRENT_LIST_DIR}/History.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PanelModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PanelExport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PanelPresets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PanelServer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PanelModule.cpp
  ${panel_web_source})
set_target_properties(mpeg2settings_panel PROPERTIES OUTPUT_NAME mpeg2settings-panel
  INSTALL_RPATH "$ORIGIN")
target_include_directories(mpeg2settings_panel PRIVATE
  $<TARGET_PROPERTY:mpeg2-settings,INCLUDE_DIRECTORIES>
  $<TARGET_PROPERTY:mpeg2toolcore,INTERFACE_INCLUDE_DIRECTORIES>
  $<TARGET_PROPERTY:mpeg2session,INTERFACE_INCLUDE_DIRECTORIES>
  $<TARGET_PROPERTY:mpeg2encoder,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(mpeg2settings_panel PRIVATE
  $<TARGET_PROPERTY:mpeg2-settings,COMPILE_DEFINITIONS>)
target_link_libraries(mpeg2settings_panel PRIVATE PkgConfig::CPP_HTTPLIB ostrahost mpeg2settings
  nlohmann_json::nlohmann_json mpeg2_warnings)
if(TARGET mpeg2export_headers)
  target_link_libraries(mpeg2settings_panel PRIVATE mpeg2export_headers)
endif()
target_compile_definitions(mpeg2-settings PRIVATE MPEG2_SETTINGS_WITH_PANEL
  MPEG2_SETTINGS_PANEL_MODULE="$<TARGET_FILE_NAME:mpeg2settings_panel>")
add_dependencies(mpeg2-settings mpeg2settings_panel)
install(TARGETS mpeg2settings_panel LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime)
set(MPEG2_SETTINGS_WITH_PANEL ON CACHE INTERNAL "mpeg2-settings is built with the panel")
