# Qt 5 widgets, and the meta-object compiler for this library alone.
# Qt Svg renders the visible signature's text and the user's SVG graphic.
find_package(Qt5 REQUIRED COMPONENTS Widgets Svg PrintSupport Test)
# The dialogs' forms (.ui beside their sources) are compiled by uic.
set_target_properties(${target} PROPERTIES AUTOMOC ON AUTOUIC ON)
target_link_libraries(${target} PUBLIC Qt5::Widgets Qt5::Svg Qt5::PrintSupport)
# The core's headers use the words Qt would take as macros (slots, signals,
# emit): this library writes Q_SLOTS, Q_SIGNALS and Q_EMIT.
target_compile_definitions(${target} PUBLIC QT_NO_KEYWORDS)
# The test program of this library (declared after this file) gets moc too, and
# every run of it, the listing of its tests included, goes through the wrapper
# that gives it an X server, a home and temporary folders of its own.
set(CMAKE_AUTOMOC ON)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tools/testsupport/gui-test.sh)
# The programs of this library (their entries leave its sources first).
include(${CMAKE_CURRENT_LIST_DIR}/programs.cmake)
# The placement's page-render program.
include(${CMAKE_CURRENT_LIST_DIR}/pdftopng.cmake)
# The pictures and the user guides rendered at build time.
include(${CMAKE_CURRENT_LIST_DIR}/pictures.cmake)
# The program that trusts a CA in one profile's own trust points.
include(${CMAKE_CURRENT_LIST_DIR}/trustroot.cmake)
# The configuration program's build of this library and its tests.
include(${CMAKE_SOURCE_DIR}/src/morvelan-tolvoConfiguration/tolvoconf.cmake)
target_link_libraries(qtgui_tolvoconf PUBLIC Qt5::Svg)
# The clients of the card and recertification services (generated proxies).
include(${CMAKE_CURRENT_LIST_DIR}/cardservice/soap/soapservices.cmake)
# The catalogues under ":/trans/", linked into every program of either build.
include(${CMAKE_CURRENT_LIST_DIR}/translations/translations.cmake)
target_link_libraries(qtgui_tolvoconf INTERFACE $<TARGET_OBJECTS:qtgui_trans>)
# The pictures under ":/images/images/", linked the same way.
include(${CMAKE_CURRENT_LIST_DIR}/images.cmake)
target_link_libraries(qtgui_tolvoconf INTERFACE $<TARGET_OBJECTS:qtgui_images>)
if(SUITE_TESTS)
  # What two programs share lives in this library: nothing here and nothing of
  # one program's folder reaches into another program's folder, by include
  # line, build file or compile command (tools/gui-layout-check.py); and the
  # check's own cases.
  add_test(NAME gui_layout COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tools/gui-layout-check.py
           --source ${CMAKE_SOURCE_DIR} --compile-db ${CMAKE_BINARY_DIR}/compile_commands.json)
  add_test(NAME gui_layout_check COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/src/qtgui/tests/gui_layout_check_test.py)
  set_tests_properties(gui_layout gui_layout_check PROPERTIES TIMEOUT 120)
  # The engine's remote-signing tests load the suite's module, which signs at the
  # cloud services' double; both are targets of the test tree, declared later.
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL include ${CMAKE_SOURCE_DIR}/src/qtgui/tests/remote.cmake)
  # The card tests over the real module and the simulated cards (pcscd).
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL include
    ${CMAKE_SOURCE_DIR}/src/qtgui/tests/cards/pcscd/pcscd.cmake)
  # The card kind recognition's pcscd test and the card simulator it needs.
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL include
                 ${CMAKE_SOURCE_DIR}/src/qtgui/tests/cards/card_kind_pcscd.cmake)
  # The card diagnostics' pcscd tests, the window's end-to-end test among them.
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL include
                 ${CMAKE_SOURCE_DIR}/src/qtgui/tests/cards/diag_pcscd.cmake)
  # The change-PIN dialog over the real module with the windows' module logging.
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL include
                 ${CMAKE_SOURCE_DIR}/src/qtgui/tests/cards/tokenpin_pcscd.cmake)
endif()
# The default logos of the appearance options (one per GUI language), in the
# build tree as installed: data/images under the prefix.
file(GLOB _logos CONFIGURE_DEPENDS ${dir}/actions/logos/dalvon_*.svg)
file(COPY ${_logos} DESTINATION ${CMAKE_BINARY_DIR}/data/images)
install(FILES ${_logos} DESTINATION data/images)
# What the programs find under the install prefix (the page renderer, the
# logos, the companion programs); a tree laid out as installed around the
# program serves when the prefix has none (mainwindow/InstallPaths.h).
set_property(SOURCE ${dir}/mainwindow/InstallPaths.cpp APPEND PROPERTY COMPILE_DEFINITIONS
             MORVELAN_INSTALL_PREFIX="${CMAKE_INSTALL_PREFIX}")
file(COPY ${dir}/cards/pkcs11.conf DESTINATION ${CMAKE_BINARY_DIR}/KARVEN)
install(FILES ${dir}/cards/pkcs11.conf DESTINATION KARVEN)
# The template of the module's per-user configuration file lies under the
# install prefix as KARVEN/pkcs11.conf (and, as installed, beside the programs
# of a build tree); no path of the build tree is compiled into a program, so a
# program copied out of a test tree never reads that tree's files. The tests
# name their own template at run time (setKarvenConfigurationTemplate).
set_property(SOURCE ${dir}/cards/KarvenLoggingSwitch.cpp APPEND PROPERTY COMPILE_DEFINITIONS
             KARVEN_CONF_TEMPLATE="${CMAKE_INSTALL_PREFIX}/KARVEN/pkcs11.conf")
# The IDPrime card vendor's module through which the card set-up changes a new
# card's codes by PIN role. The test build points it into the build tree,
# where the tests put the vendor's stand-in.
if(SUITE_TESTS)
  set(_idprime_vendor_default ${CMAKE_BINARY_DIR}/lib/libeTPkcs11.so)
else()
  set(_idprime_vendor_default /usr/lib/libeTPkcs11.so)
endif()
set(SUITE_IDPRIME_VENDOR_MODULE ${_idprime_vendor_default} CACHE FILEPATH
    "The IDPrime card vendor's PKCS#11 module (PIN change by role)")
set_property(SOURCE ${dir}/cardservice/IdPrimeChangePinDialog.cpp APPEND PROPERTY COMPILE_DEFINITIONS
             IDPRIME_VENDOR_MODULE="${SUITE_IDPRIME_VENDOR_MODULE}")
if(SUITE_TESTS)
  set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/qtgui/tests/cardservice/idprime_setup_test.cpp APPEND PROPERTY
               COMPILE_DEFINITIONS IDPRIME_VENDOR_MODULE="${SUITE_IDPRIME_VENDOR_MODULE}")
  # The activation program's tests put the stand-in there too (their target
  # is declared before this file).
  if(TARGET qtgui_activator_tests)
    target_compile_definitions(qtgui_activator_tests PRIVATE
                               IDPRIME_VENDOR_MODULE="${SUITE_IDPRIME_VENDOR_MODULE}")
  endif()
endif()
