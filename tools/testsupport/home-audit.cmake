# The home directory of a test tree's tests, and the check that no test
# wrote in the real one. TREE is the build tree; MODE one of:
#  start  Included by CTest before any test runs (the tree's
#         home-audit-start.cmake): the real HOME is kept in SUITE_REAL_HOME
#         and HOME becomes TREE/home for every test, so that what a test
#         writes through HOME stays in the tree. The names in the real home
#         and the times of the files the programs write there are noted in
#         TREE/home-audit/before.cmake; the audit's own run
#         (SUITE_HOME_AUDIT=1) keeps the note of the run before it.
#  check  The test home_audit: fails naming every entry of the real home
#         (SUITE_REAL_HOME, or REAL) that is new since the note, and every
#         program file there that changed. A test that finds the home by its
#         passwd entry instead of HOME (or by a fixed path) is caught here.
#  inside Fails unless HOME is TREE/home.
# Only the top level of the real home and the programs' own files are
# looked at: other processes of the user (a shell, a cache) change the rest
# while the tests run.
cmake_minimum_required(VERSION 3.18)

# What the desktop programs and the module keep in a home directory.
set(_watched MVLogs.txt MVRezedeificationLogs.txt MVTolvoLogs.txt MVActivatorLogs.txt .KARVEN
    .KARVEN/pkcs11.conf .davuzudez.conf .davuzudezprofiles.conf .novariCloud.ini .mrvprofiles.conf .mrvinstall.key)

function(_home_names home out)
  file(GLOB names RELATIVE "${home}" LIST_DIRECTORIES true "${home}/*" "${home}/.*")
  list(REMOVE_ITEM names . ..)
  list(SORT names)
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# "name=seconds.microseconds" of each watched file that exists.
function(_home_times home out)
  set(times)
  foreach(n ${_watched})
    if(EXISTS "${home}/${n}" OR IS_SYMLINK "${home}/${n}")
      file(TIMESTAMP "${home}/${n}" t "%s.%f" UTC)
      list(APPEND times "${n}=${t}")
    endif()
  endforeach()
  set(${out} "${times}" PARENT_SCOPE)
endfunction()

if(NOT TREE)
  message(FATAL_ERROR "home-audit.cmake: no TREE")
endif()
set(_note "${TREE}/home-audit/before.cmake")

if(MODE STREQUAL "start")
  set(_home "${TREE}/home")
  if(NOT "$ENV{HOME}" STREQUAL "${_home}" AND NOT DEFINED ENV{SUITE_REAL_HOME})
    set(ENV{SUITE_REAL_HOME} "$ENV{HOME}")
  endif()
  set(ENV{HOME} "${_home}")
  file(MAKE_DIRECTORY "${_home}")
  set(_real "$ENV{SUITE_REAL_HOME}")
  if(NOT "$ENV{SUITE_HOME_AUDIT}" STREQUAL "1" AND IS_DIRECTORY "${_real}")
    _home_names("${_real}" _names)
    _home_times("${_real}" _times)
    file(WRITE "${_note}" "set(BEFORE_HOME [==[${_real}]==])\nset(BEFORE_NAMES [==[${_names}]==])\n"
         "set(BEFORE_TIMES [==[${_times}]==])\n")
  endif()
elseif(MODE STREQUAL "check")
  if(NOT REAL)
    set(REAL "$ENV{SUITE_REAL_HOME}")
  endif()
  if(NOT IS_DIRECTORY "${REAL}")
    message(STATUS "home audit: no real home to check (SUITE_REAL_HOME \"${REAL}\")")
    return()
  endif()
  if(NOT EXISTS "${_note}")
    message(FATAL_ERROR "home audit: no note of ${REAL} from the start of a run (${_note})")
  endif()
  include("${_note}")
  if(NOT BEFORE_HOME STREQUAL REAL)
    message(FATAL_ERROR "home audit: the note is of ${BEFORE_HOME}, not of ${REAL}")
  endif()
  _home_names("${REAL}" _names)
  _home_times("${REAL}" _times)
  set(_faults)
  foreach(n ${_names})
    if(NOT n IN_LIST BEFORE_NAMES)
      list(APPEND _faults "new in ${REAL}: ${n}")
    endif()
  endforeach()
  foreach(t ${_times})
    if(NOT t IN_LIST BEFORE_TIMES)
      string(REGEX REPLACE "=.*" "" n "${t}")
      list(APPEND _faults "written in ${REAL}: ${n}")
    endif()
  endforeach()
  if(_faults)
    list(JOIN _faults "\n" _text)
    message(FATAL_ERROR "a test wrote in the real home directory:\n${_text}")
  endif()
  message(STATUS "home audit: ${REAL} unchanged")
elseif(MODE STREQUAL "inside")
  if(NOT "$ENV{HOME}" STREQUAL "${TREE}/home")
    message(FATAL_ERROR "the tests run with HOME \"$ENV{HOME}\", not the tree's ${TREE}/home")
  endif()
else()
  message(FATAL_ERROR "home-audit.cmake: unknown MODE \"${MODE}\"")
endif()
