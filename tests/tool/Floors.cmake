# The tool's floors, read from the build's own dependency records: the core includes
# nothing of a front end, and no front end includes another's header. Run by CTest
# after a Ninja build:
#   cmake -DNINJA=... -DBUILD=<build folder> -DSOURCE=<source tree> -P Floors.cmake
# A target whose objects have no dependency record is reported as not checked, and
# fails: the rule was not seen to hold.
cmake_minimum_required(VERSION 3.25)

set(tool ${SOURCE}/tools/mpeg2-settings)
# Each target of the tool, with the folders of the tool whose headers it may include.
set(floors
  "mpeg2toolcore:core"
  "mpeg2toolcli:core cli"
  "mpeg2toolvalidate:core validate"
  "mpeg2settings_panel:core panel")
set(folders core cli validate panel)

execute_process(COMMAND ${NINJA} -C ${BUILD} -t deps OUTPUT_VARIABLE deps RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ninja -t deps failed in ${BUILD}")
endif()
string(REPLACE ";" "\\;" deps "${deps}")
string(REPLACE "\n" ";" lines "${deps}")

set(problems "")
set(seen "")
set(target "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ].*\\.o): #deps")
    set(object "${CMAKE_MATCH_1}")
    set(target "")
    foreach(floor IN LISTS floors)
      string(REGEX REPLACE ":.*" "" name "${floor}")
      if(object MATCHES "/${name}\\.dir/")
        set(target ${name})
        string(REGEX REPLACE "^[^:]*:" "" allowed "${floor}")
        separate_arguments(allowed)
        list(APPEND seen ${name})
      endif()
    endforeach()
  elseif(target AND line MATCHES "^    (.*)$")
    set(header "${CMAKE_MATCH_1}")
    foreach(folder IN LISTS folders)
      if(header MATCHES "^${tool}/${folder}/" AND NOT folder IN_LIST allowed)
        file(RELATIVE_PATH shown ${SOURCE} ${header})
        list(APPEND problems "${target} (${object}) includes ${shown}")
      endif()
    endforeach()
  endif()
endforeach()

foreach(floor IN LISTS floors)
  string(REGEX REPLACE ":.*" "" name "${floor}")
  if(NOT name IN_LIST seen AND NOT (name STREQUAL "mpeg2settings_panel" AND NOT PANEL))
    list(APPEND problems "${name}: not checked (no dependency record of its objects)")
  endif()
endforeach()

if(problems)
  list(JOIN problems "\n  " problems)
  message(FATAL_ERROR "a floor of the tool reaches where it may not:\n  ${problems}")
endif()
