# The sources of the program's layers, for the layer libraries of the main build and for the fuzz
# build. Each layer is one folder (host/ with its test doubles in host/testing) and contributes its
# sources by glob so that adding a file needs no list edit; app/ adds the wiring beside the mains,
# which are left out.
function(trimlex_layer_sources out root layer)
  set(dirs ${layer})
  if(layer STREQUAL host)
    list(APPEND dirs host/testing)
  endif()
  set(sources)
  foreach(dir ${dirs})
    file(GLOB dir_sources CONFIGURE_DEPENDS ${root}/${dir}/*.cpp)
    list(APPEND sources ${dir_sources})
  endforeach()
  list(FILTER sources EXCLUDE REGEX "/app/[^/]*_main\\.cpp$")
  # The live floor page's server is a program of its own (trimlex9-serve, CMakeLists.txt).
  list(FILTER sources EXCLUDE REGEX "/batch/log_serve(_page)?\\.cpp$")
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# The sources of every layer: everything but the two mains.
function(trimlex_core_sources out root)
  set(sources)
  foreach(layer host shell batch devices link ops log buffers ui sim app)
    trimlex_layer_sources(layer_sources ${root} ${layer})
    list(APPEND sources ${layer_sources})
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()
