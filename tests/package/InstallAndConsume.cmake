# cmake -P script run by CTest; see CMakeLists.txt here for its variables.
#   1. cmake --install the build into an empty prefix;
#   2. configure, build and test the minimal host there with only that prefix to
#      find the package in, and check that the package really came from it;
#   3. compile every installed header and link the libraries with the flags the
#      installed pkg-config file gives, then run the result.
cmake_minimum_required(VERSION 3.25)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})

set(config_args "")
if(CONFIG)
  set(config_args --config ${CONFIG})
endif()
run("installing" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} ${config_args})

# What a package user expects to find without reading our build files.
file(GLOB_RECURSE installed LIST_DIRECTORIES false ${prefix}/*)
set(pc_files ${installed})
list(FILTER pc_files INCLUDE REGEX "/pkgconfig/mpeg2videocodec\\.pc$")
set(man_pages ${installed})
list(FILTER man_pages INCLUDE REGEX "/man1/mpeg2-settings\\.1$")
set(tools ${installed})
list(FILTER tools INCLUDE REGEX "/mpeg2-settings$")
if(NOT pc_files)
  message(FATAL_ERROR "no mpeg2videocodec.pc installed under ${prefix}")
endif()
if(NOT man_pages)
  message(FATAL_ERROR "no mpeg2-settings.1 man page installed under ${prefix}")
endif()
if(EXPECT_TOOL AND NOT tools)
  message(FATAL_ERROR "mpeg2-settings was built but not installed under ${prefix}")
endif()

# 2. The minimal host as a project of its own.
set(consumer ${WORK_DIR}/consumer)
run("configuring the consumer" ${CMAKE_COMMAND} -S ${CONSUMER_SOURCE} -B ${consumer}
  -G ${GENERATOR} -DCMAKE_BUILD_TYPE=${CONFIG} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
  -DCMAKE_CXX_COMPILER_LAUNCHER=${CXX_LAUNCHER} -DCMAKE_CXX_FLAGS=${CXX_FLAGS}
  -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
  -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF)
file(STRINGS ${consumer}/CMakeCache.txt found_dir REGEX "^MPEG2VideoCodec_DIR:")
string(FIND "${found_dir}" "${prefix}/" at)
if(NOT at GREATER -1)
  message(FATAL_ERROR "the consumer found the package outside ${prefix}: ${found_dir}")
endif()
run("building the consumer" ${CMAKE_COMMAND} --build ${consumer} ${config_args})
run("testing the consumer" ${CMAKE_CTEST_COMMAND} --test-dir ${consumer} --output-on-failure
  ${config_args})

# 3. Every installed header on its own flags, with the libraries pkg-config names.
find_program(PKG_CONFIG pkg-config)
if(NOT PKG_CONFIG)
  message(STATUS "pkg-config not found; pkg-config check skipped")
  return()
endif()
list(GET pc_files 0 pc_file)
get_filename_component(pc_dir ${pc_file} DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
run("pkg-config" ${PKG_CONFIG} --cflags mpeg2videocodec)
separate_arguments(cflags UNIX_COMMAND "${run_output}")
run("pkg-config" ${PKG_CONFIG} --libs mpeg2videocodec)
separate_arguments(libs UNIX_COMMAND "${run_output}")
run("pkg-config" ${PKG_CONFIG} --variable=libdir mpeg2videocodec)
string(STRIP "${run_output}" libdir)
run("pkg-config" ${PKG_CONFIG} --variable=plugin mpeg2videocodec)
string(STRIP "${run_output}" plugin)
if(NOT EXISTS ${plugin})
  message(FATAL_ERROR "pkg-config names the plug-in ${plugin}, which does not exist")
endif()

file(GLOB_RECURSE headers RELATIVE ${prefix}/include/mpeg2videocodec
  ${prefix}/include/mpeg2videocodec/*.h)
set(source ${WORK_DIR}/all_headers.cpp)
set(text "")
foreach(header IN LISTS headers)
  string(APPEND text "#include \"${header}\"\n")
endforeach()
string(APPEND text [=[
int main() {
  // The two libraries a host links: the encoder table and the platform's counters.
  return mpeg2encoder::StandInEncoderFuncs().setDefaults != nullptr &&
                 ostrahost::LiveObjectCount() == 0
             ? 0
             : 1;
}
]=])
file(WRITE ${source} "${text}")
separate_arguments(extra_flags UNIX_COMMAND "${CXX_FLAGS}")
run("compiling the installed headers with pkg-config's flags" ${CXX_COMPILER} -std=c++20
  -Wall -Wextra -Werror ${extra_flags} ${cflags} ${source} -o ${WORK_DIR}/all_headers ${libs}
  -Wl,-rpath,${libdir})
run("running the pkg-config consumer" ${WORK_DIR}/all_headers)
