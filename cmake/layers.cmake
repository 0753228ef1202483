# One static library per layer, trimlex_<layer>, linking only the layers right below it:
#   host <- (ui, link) <- buffers <- ops <- log <- (shell, batch) <- app
# devices/ is constant data in headers that every layer sees; sim/ stands on host/ and sees
# link/protocol.h besides.
#
# A layer's files are compiled against a view of the source tree, not the tree itself: a folder
# of the build tree holding links to the layer's own folder, to the folders of the layers below
# it and to devices/. An include that runs up or sideways names a header the compiler cannot
# find. The link line names each library after those above it, so a call that runs up without
# its include is left undefined too, unless the object that defines it was already taken into
# the program for another call. Users of the whole program (the mains, the tests, the
# benchmarks) link trimlex_core and include from the source root.
include(${CMAKE_CURRENT_LIST_DIR}/core_sources.cmake)

# The folders (and single headers, "folder/file.h") under `root` that `view` links to. A single
# header is left out when its whole folder is linked. Links from an earlier configuration that the
# view no longer names are taken out: the links only, never what they point to, and only the
# view's own entries are looked at, never those of a linked folder.
function(trimlex_make_view view root entries)
  set(wanted)
  foreach(entry ${entries})
    string(REGEX REPLACE "/.*" "" folder ${entry})
    if(entry STREQUAL folder OR NOT folder IN_LIST entries)
      list(APPEND wanted ${entry})
    endif()
  endforeach()
  file(MAKE_DIRECTORY ${view})
  file(GLOB present LIST_DIRECTORIES true ${view}/*)
  foreach(path ${present})
    get_filename_component(entry ${path} NAME)
    if(IS_SYMLINK ${path})
      if(NOT entry IN_LIST wanted)
        file(REMOVE ${path})
      endif()
    elseif(IS_DIRECTORY ${path})
      file(GLOB inner ${path}/*)
      foreach(inner_path ${inner})
        get_filename_component(inner_name ${inner_path} NAME)
        if(IS_SYMLINK ${inner_path} AND NOT ${entry}/${inner_name} IN_LIST wanted)
          file(REMOVE ${inner_path})
        endif()
      endforeach()
    endif()
  endforeach()
  foreach(entry ${wanted})
    if(NOT IS_SYMLINK ${view}/${entry})
      get_filename_component(parent ${view}/${entry} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${root}/${entry} ${view}/${entry} SYMBOLIC)
    endif()
  endforeach()
endfunction()

# trimlex_layer(NAME [BELOW layer...] [HEADERS path...]): the library of folder NAME, linking the
# BELOW layers, whose files see NAME, the BELOW layers and everything they see, devices/ and the
# single HEADERS.
function(trimlex_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "BELOW;HEADERS")
  set(seen ${name} devices ${arg_HEADERS})
  foreach(below ${arg_BELOW})
    get_property(below_seen GLOBAL PROPERTY TRIMLEX_LAYER_SEES_${below})
    list(APPEND seen ${below_seen})
  endforeach()
  list(REMOVE_DUPLICATES seen)
  set_property(GLOBAL PROPERTY TRIMLEX_LAYER_SEES_${name} ${seen})

  set(view ${PROJECT_BINARY_DIR}/layers/${name})
  trimlex_make_view(${view} ${PROJECT_SOURCE_DIR} "${seen}")
  trimlex_layer_sources(sources ${PROJECT_SOURCE_DIR} ${name})
  add_library(trimlex_${name} STATIC ${sources})
  target_include_directories(trimlex_${name} PRIVATE ${view})
  foreach(below ${arg_BELOW})
    target_link_libraries(trimlex_${name} PUBLIC trimlex_${below})
  endforeach()
endfunction()
