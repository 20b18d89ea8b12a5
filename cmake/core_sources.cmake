# The core's folders, from the bottom up: a folder includes headers of its own folder and of the
# folders before it, never of one after it (scripts/check-layout reads this list and checks).
set(COLUMN_CORE_FOLDERS platform model estimates settings outputs cycle ui journal system)

# The core's sources under `root` (the repository), for the main build and for the builds of
# the fuzz targets and of the emulated PC's program, which compile the core themselves.
function(column_core_sources out root)
  set(globs)
  foreach(folder ${COLUMN_CORE_FOLDERS})
    list(APPEND globs ${root}/src/${folder}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${globs})
  set(${out} ${sources} PARENT_SCOPE)
endfunction()
