# The desktop programs' catalogues, built and embedded under ":/trans/".
# Included from deps.cmake in the scope of suite_library(qtgui ...) (sees ${dir}).
#
# - morvelan_<lang>.qm: lrelease of every morvelan_*.ts in this folder (the
#   glob is re-checked at build time, so a new language's .ts joins by itself);
#   Polish, the language of the sources, has no catalogue.
# - qt_<lang>.qm for pl, uk and ru from the system's Qt translations, with the
#   four module catalogues each one names as a dependency (QTranslator loads
#   them from the same folder, here ":/trans/"). English has no Qt catalogue.
#
# The resource is compiled by rcc into one object library, qtgui_trans. Its
# object is handed to the link of every program that links qtgui or
# qtgui_tolvoconf (the INTERFACE $<TARGET_OBJECTS:...> below) rather than put
# into the static archives: a linker takes an archive member only when a symbol
# of it is needed, and nothing calls into the resource object (it registers
# itself from a static initialiser), so from an archive it would be dropped and
# ":/trans/" would be empty unless every program called Q_INIT_RESOURCE. As a
# plain object on the link line it is always linked and registered at start.
find_package(Qt5 REQUIRED COMPONENTS LinguistTools)

set(_trans_out ${CMAKE_BINARY_DIR}/qtgui_trans)
file(MAKE_DIRECTORY ${_trans_out})

file(GLOB _trans_ts CONFIGURE_DEPENDS ${dir}/translations/morvelan_*.ts)
set(_trans_files)
set(_trans_qms)
foreach(_ts ${_trans_ts})
  get_filename_component(_name ${_ts} NAME_WE)
  set(_qm ${_trans_out}/${_name}.qm)
  # lrelease prints its counts (and unfinished entries) on every build.
  add_custom_command(OUTPUT ${_qm}
    COMMAND $<TARGET_FILE:Qt5::lrelease> ${_ts} -qm ${_qm}
    DEPENDS ${_ts} VERBATIM
    COMMENT "lrelease ${_name}.ts")
  list(APPEND _trans_qms ${_qm})
  string(APPEND _trans_files "    <file alias=\"${_name}.qm\">${_qm}</file>\n")
endforeach()

set(_qt_trans_dir /usr/share/qt5/translations)
foreach(_lang pl uk ru)
  foreach(_cat qt qtbase qtmultimedia qtscript qtxmlpatterns)
    set(_qm ${_qt_trans_dir}/${_cat}_${_lang}.qm)
    if(NOT EXISTS ${_qm})
      message(FATAL_ERROR "${_qm} is missing: install qttranslations5-l10n (tools/install-deps.sh)")
    endif()
    list(APPEND _trans_qms ${_qm})
    string(APPEND _trans_files "    <file alias=\"${_cat}_${_lang}.qm\">${_qm}</file>\n")
  endforeach()
endforeach()

set(_trans_qrc ${_trans_out}/morvelan_trans.qrc)
file(CONFIGURE OUTPUT ${_trans_qrc} CONTENT
"<!DOCTYPE RCC><RCC version=\"1.0\">
<qresource prefix=\"/trans\">
${_trans_files}</qresource>
</RCC>
" @ONLY)

set(_trans_cpp ${_trans_out}/qrc_morvelan_trans.cpp)
add_custom_command(OUTPUT ${_trans_cpp}
  COMMAND $<TARGET_FILE:Qt5::rcc> --name morvelan_trans -o ${_trans_cpp} ${_trans_qrc}
  DEPENDS ${_trans_qrc} ${_trans_qms} VERBATIM
  COMMENT "rcc morvelan_trans.qrc")
add_library(qtgui_trans OBJECT ${_trans_cpp})
target_link_libraries(qtgui_trans PRIVATE Qt5::Core)
target_link_libraries(${target} INTERFACE $<TARGET_OBJECTS:qtgui_trans>)
add_dependencies(${target} qtgui_trans)
