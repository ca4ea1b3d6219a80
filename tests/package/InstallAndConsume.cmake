# cmake -P script run by CTest; see CMakeLists.txt here for its variables.
#   1. cmake --install the build into an empty prefix;
#   2. build the example host installed under share/doc with the guide's own build
#      scripts, once through find_package and once through pkg-config, from the
#      installed files alone, and run both without LD_LIBRARY_PATH;
#   3. install the CMake-built host and run it from there;
#   4. compile every installed header with pkg-config's flags and run the result;
#   5. compare the properties the host greys with those the installed tool marks as
#      not applying, in a few states of the settings.
cmake_minimum_required(VERSION 3.25)

function(run what)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "WORKING_DIRECTORY" "")
  if(NOT arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY ${WORK_DIR})
  endif()
  execute_process(COMMAND ${arg_UNPARSED_ARGUMENTS} WORKING_DIRECTORY ${arg_WORKING_DIRECTORY}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

# The ID of every property line of the host's tree, and of those it greys.
function(host_tree output all_var greyed_var)
  string(FIND "${output}" "Property tree" begin)
  if(begin EQUAL -1)
    message(FATAL_ERROR "the host printed no property tree:\n${output}")
  endif()
  string(SUBSTRING "${output}" ${begin} -1 tree)
  string(FIND "${tree}" "\n\n" end)
  string(SUBSTRING "${tree}" 0 ${end} tree)
  string(REPLACE "\n" ";" lines "${tree}")
  set(all "")
  set(greyed "")
  foreach(line IN LISTS lines)
    if(line MATCHES "\\[([0-9]+)\\](  \\(greyed\\))?$")
      list(APPEND all ${CMAKE_MATCH_1})
      if(CMAKE_MATCH_2)
        list(APPEND greyed ${CMAKE_MATCH_1})
      endif()
    endif()
  endforeach()
  list(SORT all COMPARE NATURAL)
  list(SORT greyed COMPARE NATURAL)
  set(${all_var} "${all}" PARENT_SCOPE)
  set(${greyed_var} "${greyed}" PARENT_SCOPE)
endfunction()

# A host's run: exit 0, the whole tree (4 groups, 37 properties), nothing alive.
function(check_host_run what output)
  host_tree("${output}" all greyed)
  list(LENGTH all count)
  if(NOT count EQUAL 41)
    message(FATAL_ERROR "${what}: ${count} entries in the property tree, expected 41:\n${output}")
  endif()
  if(NOT output MATCHES "\nhost objects alive: 0\n")
    message(FATAL_ERROR "${what}: host objects left alive:\n${output}")
  endif()
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

set(config_args "")
if(CONFIG)
  set(config_args --config ${CONFIG})
endif()
run("installing" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} ${config_args})

# What a package user expects to find without reading our build files.
set(expected
  "lib/pkgconfig/mpeg2videocodec.pc"
  "share/man/man1/mpeg2-settings.1"
  "share/doc/MPEG2VideoCodec/integrating.md"
  "share/doc/MPEG2VideoCodec/examples/minimal-host/CMakeLists.txt"
  "share/doc/MPEG2VideoCodec/examples/minimal-host/main.cpp"
  "include/mpeg2videocodec/mpeg2codec/PropertyFlags.h")
if(EXPECT_TOOL)
  list(APPEND expected "bin/mpeg2-settings"
    "share/mpeg2-settings/targets/dvd-pal-4x3.json"
    "share/bash-completion/completions/mpeg2-settings"
    "share/zsh/site-functions/_mpeg2-settings"
    "share/fish/vendor_completions.d/mpeg2-settings.fish")
endif()
if(EXPECT_EXPORT)
  list(APPEND expected "lib/libmpeg2export.so")
endif()
if(EXPECT_PANEL)
  list(APPEND expected "lib/libmpeg2settings-panel.so")
endif()
foreach(file IN LISTS expected)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "${file} is not installed under ${prefix}")
  endif()
endforeach()
# The installed tool reads the installed targets.
if(EXPECT_TOOL)
  execute_process(COMMAND ${prefix}/bin/mpeg2-settings --json targets
    OUTPUT_VARIABLE listed RESULT_VARIABLE status)
  string(FIND "${listed}" "${prefix}/share/mpeg2-settings/targets/dvd-pal-4x3.json" at)
  if(NOT status EQUAL 0 OR at EQUAL -1)
    message(FATAL_ERROR "the installed mpeg2-settings does not list the installed targets:\n"
      "${listed}")
  endif()
endif()
# The installed tool finds the installed export module, which finds FFmpeg.
if(EXPECT_EXPORT)
  execute_process(COMMAND ${prefix}/bin/mpeg2-settings --set "Write Sequence End Code=0"
    ffmpeg-args OUTPUT_VARIABLE words ERROR_VARIABLE why RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT words MATCHES "-c:v mpeg2video")
    message(FATAL_ERROR "the installed mpeg2-settings cannot use its export module:\n${why}")
  endif()
endif()
# The installed panel module loads: a port out of range is refused inside it, after
# loading, so that message shows the module ran.
if(EXPECT_PANEL)
  execute_process(COMMAND ${prefix}/bin/mpeg2-settings panel --port 70000
    ERROR_VARIABLE why RESULT_VARIABLE status)
  if(NOT why MATCHES "--port 70000 is not a port")
    message(FATAL_ERROR "the installed mpeg2-settings cannot use its panel module:\n${why}")
  endif()
endif()
# The example is installed as sources to build, not as a program.
if(EXISTS ${prefix}/bin/minimal-host)
  message(FATAL_ERROR "the example host was installed as a program under ${prefix}/bin")
endif()

# The hosts must start on their run paths alone, as they would on a user's machine.
unset(ENV{LD_LIBRARY_PATH})
set(ENV{PREFIX} ${prefix})
get_filename_component(cmake_bin ${CMAKE_COMMAND} DIRECTORY)
set(ENV{PATH} "${cmake_bin}:$ENV{PATH}")
# What the guide's scripts leave to the environment: compiler, flags, generator.
set(ENV{CXX} ${CXX_COMPILER})
set(ENV{CXXFLAGS} "${CXX_FLAGS}")
set(ENV{CMAKE_GENERATOR} ${GENERATOR})
set(ENV{CMAKE_BUILD_TYPE} ${CONFIG})
set(ENV{CMAKE_CXX_COMPILER_LAUNCHER} ${CXX_LAUNCHER})
set(ENV{CMAKE_FIND_USE_PACKAGE_REGISTRY} OFF)

# 2. The guide's two ways of building the installed example.
file(MAKE_DIRECTORY ${WORK_DIR}/cmake ${WORK_DIR}/pkg-config)
run("the guide's find_package build of the installed example" sh
  ${SNIPPETS_DIR}/build-with-cmake.sh WORKING_DIRECTORY ${WORK_DIR}/cmake)
check_host_run("the find_package host" "${run_output}")
file(STRINGS ${WORK_DIR}/cmake/build-host/CMakeCache.txt found_dir REGEX "^MPEG2VideoCodec_DIR:")
string(FIND "${found_dir}" "${prefix}/" at)
if(NOT at GREATER -1)
  message(FATAL_ERROR "the example found the package outside ${prefix}: ${found_dir}")
endif()

run("the guide's pkg-config build of the installed example" sh
  ${SNIPPETS_DIR}/build-with-pkg-config.sh WORKING_DIRECTORY ${WORK_DIR}/pkg-config)
check_host_run("the pkg-config host" "${run_output}")

# 3. Installed, the host keeps a run path to the package's libraries.
run("installing the example host" ${CMAKE_COMMAND} --install ${WORK_DIR}/cmake/build-host
  --prefix ${WORK_DIR}/host-prefix ${config_args})
run("running the installed example host" ${WORK_DIR}/host-prefix/bin/minimal-host)
check_host_run("the installed host" "${run_output}")

# 4. Every installed header on its own flags, with the libraries pkg-config names.
set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
run("pkg-config" pkg-config --cflags --libs mpeg2videocodec)
separate_arguments(flags UNIX_COMMAND "${run_output}")
run("pkg-config" pkg-config --variable=plugin mpeg2videocodec)
string(STRIP "${run_output}" plugin)
if(NOT EXISTS ${plugin})
  message(FATAL_ERROR "pkg-config names the plug-in ${plugin}, which does not exist")
endif()
file(GLOB_RECURSE headers RELATIVE ${prefix}/include/mpeg2videocodec
  ${prefix}/include/mpeg2videocodec/*.h)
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
file(WRITE ${WORK_DIR}/all_headers.cpp "${text}")
separate_arguments(extra_flags UNIX_COMMAND "${CXX_FLAGS}")
run("compiling the installed headers with pkg-config's flags" ${CXX_COMPILER} -std=c++20
  -Wall -Wextra -Werror ${extra_flags} ${WORK_DIR}/all_headers.cpp -o ${WORK_DIR}/all_headers
  ${flags})
run("running the pkg-config consumer" ${WORK_DIR}/all_headers)

# 5. A host that greys by the installed AppliesNow greys what the tool marks "does
# not apply now", and the tree is the one the tool lists. In the default state the
# rule "bit 0 set" alone would grey a different set, so this tells the two apart.
if(NOT EXPECT_TOOL)
  return()
endif()
set(host ${WORK_DIR}/cmake/build-host/minimal-host)
set(tool ${prefix}/bin/mpeg2-settings)
foreach(state IN ITEMS "default" "86=0" "32=1,86=2,85=0")
  set(edits "")
  set(sets "")
  if(NOT state STREQUAL "default")
    string(REPLACE "," ";" edits "${state}")
    foreach(edit IN LISTS edits)
      list(APPEND sets --set ${edit})
    endforeach()
  endif()
  run("the host in state ${state}" ${host} ${edits})
  host_tree("${run_output}" host_all host_greyed)

  run("mpeg2-settings show in state ${state}" ${tool} ${sets} show)
  string(REPLACE "\n" ";" lines "${run_output}")
  set(tool_greyed "")
  foreach(line IN LISTS lines)
    if(line MATCHES "\\[([0-9]+)\\]:.*\\[does not apply now(: [^]]*)?\\]$")
      list(APPEND tool_greyed ${CMAKE_MATCH_1})
    endif()
  endforeach()
  list(SORT tool_greyed COMPARE NATURAL)

  run("mpeg2-settings --json show in state ${state}" ${tool} ${sets} --json show)
  string(JSON count LENGTH "${run_output}" properties)
  math(EXPR last "${count} - 1")
  set(json_all "")
  set(bit0_clear "")
  foreach(i RANGE ${last})
    string(JSON id GET "${run_output}" properties ${i} id)
    string(JSON flags GET "${run_output}" properties ${i} flags)
    list(APPEND json_all ${id})
    math(EXPR bit0 "${flags} & 1")
    if(bit0 EQUAL 0)
      list(APPEND bit0_clear ${id})
    endif()
  endforeach()
  list(SORT json_all COMPARE NATURAL)
  list(SORT bit0_clear COMPARE NATURAL)

  if(NOT host_all STREQUAL json_all)
    message(FATAL_ERROR "state ${state}: the host lists ${host_all}, the tool ${json_all}")
  endif()
  if(NOT host_greyed STREQUAL tool_greyed)
    message(FATAL_ERROR "state ${state}: the host greys ${host_greyed}; "
      "mpeg2-settings show marks ${tool_greyed} as not applying")
  endif()
  list(LENGTH host_greyed greyed_count)
  list(LENGTH bit0_clear bit0_count)
  message(STATUS "state ${state}: ${greyed_count} greyed by AppliesNow, "
    "${bit0_count} with bit 0 clear")
  if(state STREQUAL "default" AND host_greyed STREQUAL bit0_clear)
    message(FATAL_ERROR "the default state does not tell AppliesNow from bit 0 alone")
  endif()
endforeach()
