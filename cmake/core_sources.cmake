# The sources of everything but the two mains, for the core library of the program and tests and
# for the fuzz build. Each subsystem folder contributes its sources by glob so that adding a file
# needs no list edit; app/ adds the wiring beside the mains.
function(trimlex_core_sources out root)
  set(sources)
  foreach(dir host host/testing shell batch devices link ops log buffers ui sim app)
    file(GLOB dir_sources CONFIGURE_DEPENDS ${root}/${dir}/*.cpp)
    list(APPEND sources ${dir_sources})
  endforeach()
  list(FILTER sources EXCLUDE REGEX "/app/[^/]*_main\\.cpp$")
  set(${out} ${sources} PARENT_SCOPE)
endfunction()
