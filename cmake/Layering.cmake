# The layering rules of the App library, checked on every configure (the link graph) and by the
# layering_check test (the includes):
#  - VELTORA_APP_LIBRARIES lists the App library's libraries bottom-up; each may link only the ones
#    before it, so the graph has no cycle and no arrow back up;
#  - a screens library (veltora_<x>_screens) is linked by nothing but the page openers and the App
#    library itself: no screens library, and no model library, links one;
#  - no file includes a header of a screens library other than its own (the root excepted), and no
#    host-side source (host/, the glass plug-in, the symbols, the toolkit) includes an App header.
set(VELTORA_SCREENS_LINKERS veltora_page_openers)

function(veltora_check_layering)
  set(index 0)
  set(layout "")
  foreach(lib ${VELTORA_APP_LIBRARIES})
    set(position_${lib} ${index})
    math(EXPR index "${index} + 1")
  endforeach()
  foreach(lib ${VELTORA_APP_LIBRARIES})
    get_target_property(direct ${lib} LINK_LIBRARIES)
    get_target_property(interface ${lib} INTERFACE_LINK_LIBRARIES)
    set(links)
    foreach(dep ${direct} ${interface})
      if(DEFINED position_${dep})
        list(APPEND links ${dep})
      endif()
    endforeach()
    list(REMOVE_DUPLICATES links)
    foreach(dep ${links})
      if(NOT position_${dep} LESS position_${lib})
        message(FATAL_ERROR "layering: ${lib} links ${dep}, which is not below it in VELTORA_APP_LIBRARIES")
      endif()
      if(dep MATCHES "_screens$" AND NOT lib IN_LIST VELTORA_SCREENS_LINKERS)
        message(FATAL_ERROR "layering: ${lib} links the screens library ${dep}; open its pages through "
                            "the page openers the root hands down instead")
      endif()
    endforeach()
    # What the include check needs: every source of every library, by library.
    get_target_property(sources ${lib} SOURCES)
    get_target_property(source_dir ${lib} SOURCE_DIR)
    foreach(source ${sources})
      if(source MATCHES "\\.cpp$")
        if(NOT IS_ABSOLUTE ${source})
          set(source ${source_dir}/${source})
        endif()
        file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
        string(APPEND layout "${lib}|${relative}\n")
      endif()
    endforeach()
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/layering/app_libraries.txt "${layout}")
endfunction()
