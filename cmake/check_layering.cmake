# cmake -DSOURCE_DIR=… -DLAYOUT=…/app_libraries.txt -P check_layering.cmake
# The include half of the layering rules (see Layering.cmake): fails with every offending line.
cmake_minimum_required(VERSION 3.25)
file(STRINGS ${LAYOUT} entries)
set(screens_headers)
foreach(entry ${entries})
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 lib)
  list(GET parts 1 file)
  set(owner_${file} ${lib})
  string(REGEX REPLACE "\\.cpp$" ".h" header "${file}")
  set(owner_${header} ${lib})
  if(lib MATCHES "_screens$")
    list(APPEND screens_headers ${header})
  endif()
endforeach()

set(failures "")
# Headers of a screens library, included from a file of another library.
file(GLOB_RECURSE app_files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/app/*.cpp ${SOURCE_DIR}/app/*.h)
foreach(file ${app_files})
  # A file belongs to the library that builds it (or its .cpp); a header of its own, like a layout
  # table, to its folder.
  set(lib "")
  if(DEFINED owner_${file})
    set(lib ${owner_${file}})
  endif()
  get_filename_component(folder ${file} DIRECTORY)
  if(lib STREQUAL "veltora_page_openers" OR file MATCHES "^app/(main|veltora_token_bootstrap)\\.")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^#include \"app/")
  foreach(line ${includes})
    string(REGEX REPLACE "^#include \"([^\"]+)\".*$" "\\1" included "${line}")
    if(NOT included IN_LIST screens_headers)
      continue()
    endif()
    get_filename_component(included_folder ${included} DIRECTORY)
    if(lib STREQUAL "" AND NOT folder STREQUAL included_folder)
      string(APPEND failures "${file}: includes ${included} of ${owner_${included}}\n")
    elseif(NOT lib STREQUAL "" AND NOT lib STREQUAL owner_${included})
      string(APPEND failures "${file}: includes ${included} of ${owner_${included}}\n")
    endif()
  endforeach()
endforeach()

# The host side never includes an App header: it reaches the App library through channels only.
file(GLOB_RECURSE host_files RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/host/*.cpp ${SOURCE_DIR}/host/*.h
  ${SOURCE_DIR}/veltora_apple_ui/plugin/*.cpp ${SOURCE_DIR}/veltora_apple_ui/plugin/*.h
  ${SOURCE_DIR}/veltora_apple_ui/*.h
  ${SOURCE_DIR}/symbols/*.cpp ${SOURCE_DIR}/symbols/*.h
  ${SOURCE_DIR}/toolkit/*.cpp ${SOURCE_DIR}/toolkit/*.h)
foreach(file ${host_files})
  file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^#include \"app/")
  foreach(line ${includes})
    string(APPEND failures "${file}: ${line} (host side including an App header)\n")
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "layering broken:\n${failures}")
endif()
message(STATUS "layering: ${CMAKE_CURRENT_LIST_FILE} found nothing to object to")
