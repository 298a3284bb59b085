# Fails when a folder includes a header of a folder above it. Run from the build:
#   cmake -DSOURCE_DIR=<repo> -P scripts/check-layers.cmake
# Each folder may include only folders listed before it. Tests, fuzz targets and tools may
# include anything.
set(layers
  base      # byte readers, calendar, code pages, file descriptors, atomic files, time scale
  wire      # request and reply frames, check code
  serial    # the serial ports and their directory
  logdata   # the log in memory and its files
  config    # configuration records, settings, secrets
  families  # one unit per logger family, the download decoders
  protocol  # the engine
  views     # statistics, data list, time query, graph drawing, BMP
  export    # workbook, PDF, CSV, database
  audit     # the audit trail: entries, their chain and signatures
  host      # the engine's Qt host: serial link hand-off and timers
  session   # what the window and datrel-cli share around an engine
  sim       # the logger emulator
  cli       # datrel-cli
  app)      # the window

if(NOT SOURCE_DIR)
  get_filename_component(SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()

set(problems "")
set(edges 0)
list(LENGTH layers count)
foreach(index RANGE 0 ${count})
  if(index EQUAL count)
    break()
  endif()
  list(GET layers ${index} folder)
  if(NOT IS_DIRECTORY "${SOURCE_DIR}/${folder}")
    continue()
  endif()
  file(GLOB_RECURSE sources "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[a-z_]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([a-z_]+)/.*" "\\1" target "${line}")
      if(target STREQUAL folder)
        continue()
      endif()
      math(EXPR edges "${edges} + 1")
      list(FIND layers "${target}" targetIndex)
      if(targetIndex EQUAL -1 OR targetIndex GREATER index)
        file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
        string(STRIP "${line}" line)
        string(APPEND problems "  ${shown}: ${line} (${folder} may not include ${target})\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(edges EQUAL 0)
  message(FATAL_ERROR "No include between folders was found under ${SOURCE_DIR}: the check read nothing.")
endif()
if(problems)
  message(FATAL_ERROR "Includes that point up the layers:\n${problems}")
endif()
message(STATUS "${edges} includes between folders, none pointing up.")
