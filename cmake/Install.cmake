# Installation: the plug-in, the host platform library, the stand-in encoder library,
# the tool, the headers a host and the plug-in share, an exported CMake package and a
# pkg-config file.
#
# Layout of an installed tree (GNUInstallDirs):
#   lib/libmpeg2videocodec.so        the plug-in a host loads with dlopen
#   lib/libostrahost.so              the host platform the plug-in links against
#   lib/libmpeg2encoder.a            the stand-in encoder entry points
#   lib/libmpeg2export.so            the export (FFmpeg), which the tool loads when a
#                                    command needs it
#   bin/mpeg2-settings               the command-line host
#   include/mpeg2videocodec/{host,mpeg2codec,ostrahost,mpeg2encoder}/
#   lib/cmake/MPEG2VideoCodec/       find_package(MPEG2VideoCodec CONFIG)
#   lib/pkgconfig/mpeg2videocodec.pc
#   share/man/man1/mpeg2-settings.1
#   share/mpeg2-settings/targets/*.json   the named delivery targets of the tool
#   share/{bash-completion/completions,zsh/site-functions,fish/vendor_completions.d}/
#                                    the tool's shell completions
#   share/doc/MPEG2VideoCodec/integrating.md
#   share/doc/MPEG2VideoCodec/examples/minimal-host/   a host project to copy and build
#
# Installed hosts start without LD_LIBRARY_PATH: the plug-in finds libostrahost
# beside itself ($ORIGIN), the tool through its own run path, and a host built with
# the pkg-config flags through the run path those carry.

include(CMakePackageConfigHelpers)

set(MPEG2_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/mpeg2videocodec)
set(MPEG2_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/MPEG2VideoCodec)

# The headers a host reads come from their trees, so a new one cannot be forgotten.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/contract/include/ ${PROJECT_SOURCE_DIR}/platform/include/
  ${PROJECT_SOURCE_DIR}/encoder/include/
  DESTINATION ${MPEG2_INSTALL_INCLUDEDIR} COMPONENT Development FILES_MATCHING PATTERN "*.h")

# The declarations alone, for a host that brings its own platform and encoder.
add_library(mpeg2videocodec_headers INTERFACE)
target_include_directories(mpeg2videocodec_headers INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/contract/include>
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/platform/include>
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/encoder/include>
  $<INSTALL_INTERFACE:${MPEG2_INSTALL_INCLUDEDIR}>)
target_compile_features(mpeg2videocodec_headers INTERFACE cxx_std_20)

set_target_properties(mpeg2videocodec_headers PROPERTIES EXPORT_NAME headers)
set_target_properties(mpeg2videocodec PROPERTIES EXPORT_NAME plugin)

# The same names inside this build, so the examples read as they would outside it.
add_library(MPEG2VideoCodec::headers ALIAS mpeg2videocodec_headers)
add_library(MPEG2VideoCodec::ostrahost ALIAS ostrahost)
add_library(MPEG2VideoCodec::mpeg2encoder ALIAS mpeg2encoder)
add_library(MPEG2VideoCodec::plugin ALIAS mpeg2videocodec)

set_target_properties(mpeg2contract PROPERTIES EXPORT_NAME contract)
install(TARGETS mpeg2contract mpeg2videocodec_headers EXPORT MPEG2VideoCodecTargets)
install(TARGETS ostrahost mpeg2encoder mpeg2videocodec EXPORT MPEG2VideoCodecTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)

if(TARGET mpeg2export_module)
  # Beside the plug-in, where the tool looks for it.
  install(TARGETS mpeg2export_module LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime)
endif()
if(TARGET mpeg2-settings)
  file(RELATIVE_PATH mpeg2_bin_to_lib
    ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR})
  # Installed, the tool finds libostrahost where the installed plug-in finds it.
  set_target_properties(mpeg2-settings PROPERTIES INSTALL_RPATH "$ORIGIN/${mpeg2_bin_to_lib}")
  install(TARGETS mpeg2-settings RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
  # The targets are found beside the program, wherever the prefix is.
  file(RELATIVE_PATH mpeg2_bin_to_targets ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
    ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/mpeg2-settings/targets)
  target_compile_definitions(mpeg2toolcore PRIVATE
    MPEG2_SETTINGS_INSTALLED_TARGETS="${mpeg2_bin_to_targets}")
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/tools/mpeg2-settings/targets/
    DESTINATION ${CMAKE_INSTALL_DATADIR}/mpeg2-settings/targets COMPONENT Runtime
    FILES_MATCHING PATTERN "*.json")
  # Written by "mpeg2-settings completion SHELL"; a test keeps them equal to it.
  install(FILES ${PROJECT_SOURCE_DIR}/docs/completions/mpeg2-settings.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME mpeg2-settings
    COMPONENT Runtime)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/completions/_mpeg2-settings
    DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions COMPONENT Runtime)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/completions/mpeg2-settings.fish
    DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d COMPONENT Runtime)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/docs/mpeg2-settings.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Runtime)
install(FILES ${PROJECT_SOURCE_DIR}/docs/integrating.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Development)

install(EXPORT MPEG2VideoCodecTargets NAMESPACE MPEG2VideoCodec::
  DESTINATION ${MPEG2_INSTALL_CMAKEDIR} COMPONENT Development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/MPEG2VideoCodecConfig.cmake.in
  ${PROJECT_BINARY_DIR}/MPEG2VideoCodecConfig.cmake
  INSTALL_DESTINATION ${MPEG2_INSTALL_CMAKEDIR})
# Headers and record layout change between major versions only.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/MPEG2VideoCodecConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/MPEG2VideoCodecConfig.cmake
  ${PROJECT_BINARY_DIR}/MPEG2VideoCodecConfigVersion.cmake
  DESTINATION ${MPEG2_INSTALL_CMAKEDIR} COMPONENT Development)

# The prefix is found from the file's own place, so a tree installed with
# --prefix elsewhere, or moved, stays usable.
file(RELATIVE_PATH MPEG2_PC_PREFIX_FROM_PCFILEDIR
  /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" MPEG2_PC_PREFIX_FROM_PCFILEDIR "${MPEG2_PC_PREFIX_FROM_PCFILEDIR}")
set(MPEG2_PC_LIBDIR ${CMAKE_INSTALL_LIBDIR})
set(MPEG2_PC_INCLUDEDIR ${MPEG2_INSTALL_INCLUDEDIR})
set(MPEG2_PC_PLUGIN $<TARGET_FILE_NAME:mpeg2videocodec>)
set(MPEG2_PC_RPATH "")
if(NOT WIN32)
  set(MPEG2_PC_RPATH "-Wl,-rpath,\${libdir} ")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/mpeg2videocodec.pc.in
  ${PROJECT_BINARY_DIR}/mpeg2videocodec.pc.configured @ONLY)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/mpeg2videocodec.pc
  INPUT ${PROJECT_BINARY_DIR}/mpeg2videocodec.pc.configured)
install(FILES ${PROJECT_BINARY_DIR}/mpeg2videocodec.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT Development)
