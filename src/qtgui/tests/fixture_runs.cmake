# The test runs that hold a fixture of the tree, so that one run's cleanup
# never removes what another run still uses (two ctest runs at once in one
# tree). A run is its ctest process (the parent of the cmake running the
# fixture's script; SUITE_FIXTURE_RUN names another, for the fixture's own
# tests). Holders are files under `<marker>.runs/`, changed under a lock;
# a holder whose process has ended no longer counts.
# The fixtures are one set per tree, shared by its runs, not one set per run:
# the programs under test read the system profile store and the page renderer
# at the tree's own install prefix and system folder, which one tree has once,
# so two runs in one tree cannot each have their own. A run that wants a
# set of its own uses a tree of its own.

# The run this script belongs to.
function(fixture_run_id out)
  if(DEFINED ENV{SUITE_FIXTURE_RUN})
    set(${out} "$ENV{SUITE_FIXTURE_RUN}" PARENT_SCOPE)
    return()
  endif()
  # $PPID of the shell is this cmake; the field after its state in
  # /proc/PID/stat is cmake's parent.
  execute_process(COMMAND sh -c "sed 's/.*) //' /proc/$PPID/stat | cut -d' ' -f2"
    OUTPUT_VARIABLE id OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT id MATCHES "^[0-9]+$")
    message(FATAL_ERROR "the test run's process could not be read")
  endif()
  set(${out} "${id}" PARENT_SCOPE)
endfunction()

# Removes the holders of `dir` whose process is gone; `out` gets the ones left.
function(_fixture_live_holders dir out)
  file(GLOB holders RELATIVE ${dir} ${dir}/*)
  set(live "")
  foreach(h ${holders})
    set(alive FALSE)
    if(h MATCHES "^[0-9]+$" AND EXISTS /proc/${h}/stat)
      set(alive TRUE)
    elseif(NOT h MATCHES "^[0-9]+$")
      # A named run (the fixture's tests) lasts until its cleanup.
      set(alive TRUE)
    endif()
    if(alive)
      list(APPEND live ${h})
    else()
      file(REMOVE ${dir}/${h})
    endif()
  endforeach()
  set(${out} "${live}" PARENT_SCOPE)
endfunction()

# The scripts take the fixture's lock (file(LOCK <marker>.lock), held until
# the script ends) before they call these.

# Enters this run as a holder of the fixture of `marker`.
function(fixture_hold marker)
  fixture_run_id(id)
  file(MAKE_DIRECTORY ${marker}.runs)
  _fixture_live_holders(${marker}.runs live)
  file(WRITE ${marker}.runs/${id} "")
endfunction()

# Takes this run out of the holders; `last` is TRUE when no other run holds
# the fixture, so that its cleanup may go ahead.
function(fixture_release marker last)
  fixture_run_id(id)
  file(REMOVE ${marker}.runs/${id})
  set(live "")
  if(EXISTS ${marker}.runs)
    _fixture_live_holders(${marker}.runs live)
  endif()
  if(live)
    set(${last} FALSE PARENT_SCOPE)
  else()
    set(${last} TRUE PARENT_SCOPE)
  endif()
endfunction()
