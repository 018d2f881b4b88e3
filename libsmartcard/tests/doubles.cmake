# Test doubles of libsmartcard, included once every target of the suite exists:
#  - fakepcsc*: PC/SC-style libraries scripted through functions they export,
#    one per symbol set the back ends must cope with;
#  - cardsim: the card simulators on standard input and output, the card behind
#    the virtual reader of the pcscd smoke test;
#  - pcscd_vpcd_smoke: the back end against a real pcscd with a virtual reader.
set(_sc ${CMAKE_SOURCE_DIR}/libsmartcard/tests)
include(${_sc}/cardsim/cardsim.cmake)

function(_sc_fake name)
  add_library(${name} SHARED ${_sc}/doubles/fakepcsc.cpp)
  target_link_libraries(${name} PRIVATE sc_cardsim_core)
  target_include_directories(${name} PRIVATE ${SC_PCSCLITE_INCLUDE_DIRS})
  target_compile_definitions(${name} PRIVATE ${ARGN})
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden)
endfunction()
# The full set, as pcsc-lite exports it.
_sc_fake(fakepcsc FAKE_PREFIX=)
# Only the names with "A" appended, and no pcsc_stringify_error.
_sc_fake(fakepcsc_a FAKE_PREFIX= FAKE_A_NAMES=1 FAKE_NO_STRINGIFY=1)
# Without the raw protocol record: not loadable.
_sc_fake(fakepcsc_noraw FAKE_PREFIX= FAKE_NO_RAW_PCI=1)
# The simulated reader library with the prefix Sim.
_sc_fake(nolbex FAKE_PREFIX=Sim FAKE_A_NAMES=1 FAKE_NO_STRINGIFY=1)
set_target_properties(nolbex PROPERTIES OUTPUT_NAME nolbex)


if(TARGET libsmartcard_tests)
  add_dependencies(libsmartcard_tests fakepcsc fakepcsc_a fakepcsc_noraw nolbex)
  target_link_libraries(libsmartcard_tests PRIVATE ${CMAKE_DL_LIBS})
  target_compile_definitions(libsmartcard_tests PRIVATE
    FAKEPCSC_PATH="$<TARGET_FILE:fakepcsc>" FAKEPCSC_A_PATH="$<TARGET_FILE:fakepcsc_a>"
    FAKEPCSC_NORAW_PATH="$<TARGET_FILE:fakepcsc_noraw>" NOLBEX_PATH="$<TARGET_FILE:nolbex>")
  target_include_directories(libsmartcard_tests PRIVATE ${_sc}/doubles ${_sc}/cardsim)
  target_link_libraries(libsmartcard_tests PRIVATE sc_cardsim_core)
endif()

add_executable(pcscd_vpcd_smoke ${_sc}/smoke/pcscd_vpcd_smoke.cpp)
target_link_libraries(pcscd_vpcd_smoke PRIVATE libsmartcard sc_cardsim_core GTest::gtest GTest::gtest_main Threads::Threads)
add_dependencies(pcscd_vpcd_smoke cardsim)
target_compile_definitions(pcscd_vpcd_smoke PRIVATE CARDSIM_PATH="$<TARGET_FILE:cardsim>"
  SMOKE_DIR="${_sc}/smoke")
add_test(NAME pcscd_vpcd_smoke COMMAND pcscd_vpcd_smoke)
if(TARGET suite_tests)
  # Read after the list of test programs was taken: join it here.
  add_dependencies(suite_tests pcscd_vpcd_smoke)
endif()
# Each run starts its own pcscd; SUITE_PCSCD_LOCK serialises them where they must share the system's.
set_tests_properties(pcscd_vpcd_smoke PROPERTIES RESOURCE_LOCK "${SUITE_PCSCD_LOCK}" TIMEOUT 300
  SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")

# A GlobalPlatform SCP02 session through pcscd, the virtual reader and cardsim's SCP02 card.
add_executable(pcscd_vpcd_scp02 ${_sc}/smoke/pcscd_vpcd_scp02.cpp)
target_link_libraries(pcscd_vpcd_scp02 PRIVATE libsmartcard sc_cardsim_core OpenSSL::Crypto GTest::gtest
  GTest::gtest_main Threads::Threads)
add_dependencies(pcscd_vpcd_scp02 cardsim)
target_compile_definitions(pcscd_vpcd_scp02 PRIVATE CARDSIM_PATH="$<TARGET_FILE:cardsim>" SMOKE_DIR="${_sc}/smoke")
add_test(NAME pcscd_vpcd_scp02 COMMAND pcscd_vpcd_scp02)
if(TARGET suite_tests)
  add_dependencies(suite_tests pcscd_vpcd_scp02)
endif()
set_tests_properties(pcscd_vpcd_scp02 PROPERTIES RESOURCE_LOCK "${SUITE_PCSCD_LOCK}" TIMEOUT 120
  SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")

# The GlobalPlatform driver through pcscd and vpcd, with the card manager of cardsim.
add_executable(pcscd_vpcd_globalplatform ${_sc}/smoke/pcscd_vpcd_globalplatform.cpp)
target_link_libraries(pcscd_vpcd_globalplatform PRIVATE libsmartcard sc_cardsim_core OpenSSL::Crypto GTest::gtest
  GTest::gtest_main Threads::Threads)
add_dependencies(pcscd_vpcd_globalplatform cardsim)
target_compile_definitions(pcscd_vpcd_globalplatform PRIVATE CARDSIM_PATH="$<TARGET_FILE:cardsim>"
  SMOKE_DIR="${_sc}/smoke")
add_test(NAME pcscd_vpcd_globalplatform COMMAND pcscd_vpcd_globalplatform)
if(TARGET suite_tests)
  add_dependencies(suite_tests pcscd_vpcd_globalplatform)
endif()
set_tests_properties(pcscd_vpcd_globalplatform PROPERTIES RESOURCE_LOCK "${SUITE_PCSCD_LOCK}" TIMEOUT 300
  SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")

# The IAS-ECC driver through pcscd and vpcd, with the IAS-ECC card of cardsim.
add_executable(pcscd_vpcd_iasecc ${_sc}/smoke/pcscd_vpcd_iasecc.cpp)
target_link_libraries(pcscd_vpcd_iasecc PRIVATE libsmartcard sc_cardsim_core OpenSSL::Crypto GTest::gtest
  GTest::gtest_main Threads::Threads)
add_dependencies(pcscd_vpcd_iasecc cardsim)
target_compile_definitions(pcscd_vpcd_iasecc PRIVATE CARDSIM_PATH="$<TARGET_FILE:cardsim>" SMOKE_DIR="${_sc}/smoke")
add_test(NAME pcscd_vpcd_iasecc COMMAND pcscd_vpcd_iasecc)
if(TARGET suite_tests)
  add_dependencies(suite_tests pcscd_vpcd_iasecc)
endif()
set_tests_properties(pcscd_vpcd_iasecc PROPERTIES RESOURCE_LOCK "${SUITE_PCSCD_LOCK}" TIMEOUT 300
  SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")

# The ClassIC driver through pcscd and vpcd: set-up, key generation and a signature on cardsim's ClassIC card.
add_executable(pcscd_vpcd_classic ${_sc}/smoke/pcscd_vpcd_classic.cpp)
target_link_libraries(pcscd_vpcd_classic PRIVATE libsmartcard OpenSSL::Crypto GTest::gtest GTest::gtest_main Threads::Threads)
add_dependencies(pcscd_vpcd_classic cardsim)
target_compile_definitions(pcscd_vpcd_classic PRIVATE CARDSIM_PATH="$<TARGET_FILE:cardsim>" SMOKE_DIR="${_sc}/smoke")
add_test(NAME pcscd_vpcd_classic COMMAND pcscd_vpcd_classic)
if(TARGET suite_tests)
  add_dependencies(suite_tests pcscd_vpcd_classic)
endif()
set_tests_properties(pcscd_vpcd_classic PROPERTIES RESOURCE_LOCK "${SUITE_PCSCD_LOCK}" TIMEOUT 120 SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")

# A PKCS#15 application on the card simulator, read by pkcs15-tool and by us.
if(TARGET libpkcs15)
  add_executable(pcscd_vpcd_pkcs15_read ${_sc}/smoke/pcscd_vpcd_pkcs15_read.cpp)
  target_link_libraries(pcscd_vpcd_pkcs15_read PRIVATE libpkcs15 GTest::gtest GTest::gtest_main Threads::Threads)
  add_dependencies(pcscd_vpcd_pkcs15_read cardsim)
  target_compile_definitions(pcscd_vpcd_pkcs15_read PRIVATE CARDSIM_PATH="$<TARGET_FILE:cardsim>"
    SMOKE_DIR="${_sc}/smoke")
  add_test(NAME pcscd_vpcd_pkcs15_read COMMAND pcscd_vpcd_pkcs15_read)
  if(TARGET suite_tests)
    add_dependencies(suite_tests pcscd_vpcd_pkcs15_read)
  endif()
  set_tests_properties(pcscd_vpcd_pkcs15_read PROPERTIES RESOURCE_LOCK "${SUITE_PCSCD_LOCK}" TIMEOUT 300
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  # The card object and PINs against pkcs15-tool's applications and PINs.
  add_executable(pcscd_vpcd_pkcs15_card ${_sc}/smoke/pcscd_vpcd_pkcs15_card.cpp)
  target_link_libraries(pcscd_vpcd_pkcs15_card PRIVATE libpkcs15 GTest::gtest GTest::gtest_main Threads::Threads)
  add_dependencies(pcscd_vpcd_pkcs15_card cardsim)
  target_compile_definitions(pcscd_vpcd_pkcs15_card PRIVATE CARDSIM_PATH="$<TARGET_FILE:cardsim>"
    SMOKE_DIR="${_sc}/smoke")
  add_test(NAME pcscd_vpcd_pkcs15_card COMMAND pcscd_vpcd_pkcs15_card)
  if(TARGET suite_tests)
    add_dependencies(suite_tests pcscd_vpcd_pkcs15_card)
  endif()
  set_tests_properties(pcscd_vpcd_pkcs15_card PROPERTIES RESOURCE_LOCK "${SUITE_PCSCD_LOCK}" TIMEOUT 300
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  # Directory lists changed by us and by a second PC/SC client, read by pkcs15-tool.
  add_executable(pcscd_vpcd_pkcs15_lists ${_sc}/smoke/pcscd_vpcd_pkcs15_lists.cpp)
  target_link_libraries(pcscd_vpcd_pkcs15_lists PRIVATE libpkcs15 GTest::gtest GTest::gtest_main Threads::Threads)
  add_dependencies(pcscd_vpcd_pkcs15_lists cardsim)
  target_compile_definitions(pcscd_vpcd_pkcs15_lists PRIVATE CARDSIM_PATH="$<TARGET_FILE:cardsim>"
    SMOKE_DIR="${_sc}/smoke")
  add_test(NAME pcscd_vpcd_pkcs15_lists COMMAND pcscd_vpcd_pkcs15_lists)
  if(TARGET suite_tests)
    add_dependencies(suite_tests pcscd_vpcd_pkcs15_lists)
  endif()
  set_tests_properties(pcscd_vpcd_pkcs15_lists PROPERTIES RESOURCE_LOCK "${SUITE_PCSCD_LOCK}" TIMEOUT 300
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  # Round trips of reading an application against pkcs15-tool's, counted at the simulator.
  add_executable(pcscd_vpcd_pkcs15_economy ${_sc}/smoke/pcscd_vpcd_pkcs15_economy.cpp)
  target_link_libraries(pcscd_vpcd_pkcs15_economy PRIVATE libpkcs15 GTest::gtest GTest::gtest_main Threads::Threads)
  add_dependencies(pcscd_vpcd_pkcs15_economy cardsim)
  target_compile_definitions(pcscd_vpcd_pkcs15_economy PRIVATE CARDSIM_PATH="$<TARGET_FILE:cardsim>"
    SMOKE_DIR="${_sc}/smoke")
  add_test(NAME pkcs15_apdu_economy COMMAND pcscd_vpcd_pkcs15_economy)
  if(TARGET suite_tests)
    add_dependencies(suite_tests pcscd_vpcd_pkcs15_economy)
  endif()
  set_tests_properties(pkcs15_apdu_economy PROPERTIES RESOURCE_LOCK "${SUITE_PCSCD_LOCK}" TIMEOUT 300
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  # The card-side RSA key objects on the ClassIC card: generation, signatures, decryption, deletion.
  add_executable(pcscd_vpcd_pkcs15_keys ${CMAKE_SOURCE_DIR}/libpkcs15/tests/pcscd/pcscd_vpcd_pkcs15_keys.cpp)
  target_include_directories(pcscd_vpcd_pkcs15_keys PRIVATE ${_sc}/smoke)
  target_link_libraries(pcscd_vpcd_pkcs15_keys PRIVATE libpkcs15 OpenSSL::Crypto GTest::gtest GTest::gtest_main
    Threads::Threads)
  add_dependencies(pcscd_vpcd_pkcs15_keys cardsim)
  target_link_libraries(pcscd_vpcd_pkcs15_keys PRIVATE sc_cardsim_core)  # the IAS-ECC card's own public keys
  target_compile_definitions(pcscd_vpcd_pkcs15_keys PRIVATE CARDSIM_PATH="$<TARGET_FILE:cardsim>"
    SMOKE_DIR="${_sc}/smoke")
  add_test(NAME pcscd_vpcd_pkcs15_keys COMMAND pcscd_vpcd_pkcs15_keys)
  if(TARGET suite_tests)
    add_dependencies(suite_tests pcscd_vpcd_pkcs15_keys)
  endif()
  set_tests_properties(pcscd_vpcd_pkcs15_keys PROPERTIES RESOURCE_LOCK "${SUITE_PCSCD_LOCK}" TIMEOUT 300
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endif()

# The SetCOS 4.4.1 and AuthentIC drivers through pcscd and vpcd: recognised, PIN verified, signed.
add_executable(pcscd_vpcd_setcos_cosmopolic ${_sc}/smoke/pcscd_vpcd_setcos_cosmopolic.cpp)
target_link_libraries(pcscd_vpcd_setcos_cosmopolic PRIVATE libsmartcard sc_cardsim_core OpenSSL::Crypto GTest::gtest
  GTest::gtest_main Threads::Threads)
add_dependencies(pcscd_vpcd_setcos_cosmopolic cardsim)
target_compile_definitions(pcscd_vpcd_setcos_cosmopolic PRIVATE CARDSIM_PATH="$<TARGET_FILE:cardsim>"
  SMOKE_DIR="${_sc}/smoke")
add_test(NAME pcscd_vpcd_setcos_cosmopolic COMMAND pcscd_vpcd_setcos_cosmopolic)
if(TARGET suite_tests)
  add_dependencies(suite_tests pcscd_vpcd_setcos_cosmopolic)
endif()
set_tests_properties(pcscd_vpcd_setcos_cosmopolic PROPERTIES RESOURCE_LOCK "${SUITE_PCSCD_LOCK}" TIMEOUT 120
  SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")

# The PKCS#15 unit tests read SDOs from the IAS-ECC simulator in process.
if(TARGET libpkcs15_tests)
  target_link_libraries(libpkcs15_tests PRIVATE sc_cardsim_core)
endif()
# A default PKCS#15 profile written to the card simulators, read by pkcs15-tool.
if(TARGET libpkcs15)
  add_executable(pcscd_vpcd_pkcs15_init ${CMAKE_SOURCE_DIR}/libpkcs15/tests/pcscd/pcscd_vpcd_pkcs15_init.cpp)
  target_include_directories(pcscd_vpcd_pkcs15_init PRIVATE ${_sc}/smoke)
  target_link_libraries(pcscd_vpcd_pkcs15_init PRIVATE libpkcs15 GTest::gtest GTest::gtest_main Threads::Threads)
  add_dependencies(pcscd_vpcd_pkcs15_init cardsim)
  target_compile_definitions(pcscd_vpcd_pkcs15_init PRIVATE CARDSIM_PATH="$<TARGET_FILE:cardsim>"
    SMOKE_DIR="${_sc}/smoke")
  add_test(NAME pcscd_vpcd_pkcs15_init COMMAND pcscd_vpcd_pkcs15_init)
  if(TARGET suite_tests)
    add_dependencies(suite_tests pcscd_vpcd_pkcs15_init)
  endif()
  set_tests_properties(pcscd_vpcd_pkcs15_init PROPERTIES RESOURCE_LOCK "${SUITE_PCSCD_LOCK}" TIMEOUT 300
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endif()
# Objects created from attribute lists on the card simulator, read by pkcs15-tool.
if(TARGET libpkcs15)
  add_executable(pcscd_vpcd_pkcs15_create ${CMAKE_SOURCE_DIR}/libpkcs15/tests/pcscd/pcscd_vpcd_pkcs15_create.cpp)
  target_include_directories(pcscd_vpcd_pkcs15_create PRIVATE ${_sc}/smoke)
  target_link_libraries(pcscd_vpcd_pkcs15_create PRIVATE libpkcs15 GTest::gtest GTest::gtest_main Threads::Threads)
  add_dependencies(pcscd_vpcd_pkcs15_create cardsim)
  target_compile_definitions(pcscd_vpcd_pkcs15_create PRIVATE CARDSIM_PATH="$<TARGET_FILE:cardsim>"
    SMOKE_DIR="${_sc}/smoke")
  add_test(NAME pcscd_vpcd_pkcs15_create COMMAND pcscd_vpcd_pkcs15_create)
  if(TARGET suite_tests)
    add_dependencies(suite_tests pcscd_vpcd_pkcs15_create)
  endif()
  set_tests_properties(pcscd_vpcd_pkcs15_create PROPERTIES RESOURCE_LOCK "${SUITE_PCSCD_LOCK}" TIMEOUT 300
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endif()
# Signing and decrypting with card keys through the application object on the ClassIC, SetCOS 4.4.1 and
# IAS-ECC card simulators; later signatures read nothing from the card.
if(TARGET libpkcs15)
  add_executable(pcscd_vpcd_pkcs15_sign ${CMAKE_SOURCE_DIR}/libpkcs15/tests/pcscd/pcscd_vpcd_pkcs15_sign.cpp)
  target_include_directories(pcscd_vpcd_pkcs15_sign PRIVATE ${_sc}/smoke)
  target_link_libraries(pcscd_vpcd_pkcs15_sign PRIVATE libpkcs15 sc_cardsim_core OpenSSL::Crypto GTest::gtest
    GTest::gtest_main Threads::Threads)
  add_dependencies(pcscd_vpcd_pkcs15_sign cardsim)
  target_compile_definitions(pcscd_vpcd_pkcs15_sign PRIVATE CARDSIM_PATH="$<TARGET_FILE:cardsim>"
    SMOKE_DIR="${_sc}/smoke")
  add_test(NAME pcscd_vpcd_pkcs15_sign COMMAND pcscd_vpcd_pkcs15_sign
    "--gtest_filter=PcscdPkcs15Sign.*:PcscdPkcs15SignSetcos.*:PcscdPkcs15SignIas.*")
  # Later signatures with the same key send no reading command to the card.
  add_test(NAME pkcs15_sign_economy COMMAND pcscd_vpcd_pkcs15_sign "--gtest_filter=PcscdPkcs15SignEconomy.*")
  if(TARGET suite_tests)
    add_dependencies(suite_tests pcscd_vpcd_pkcs15_sign)
  endif()
  set_tests_properties(pcscd_vpcd_pkcs15_sign pkcs15_sign_economy PROPERTIES RESOURCE_LOCK "${SUITE_PCSCD_LOCK}" TIMEOUT 300
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endif()
# What pkcs15-init writes on the blank SetCOS 4.4.1 card simulator, read by the application object.
if(TARGET libpkcs15)
  add_executable(pcscd_vpcd_pkcs15_opensc_written
    ${CMAKE_SOURCE_DIR}/libpkcs15/tests/pcscd/pcscd_vpcd_pkcs15_opensc_written.cpp)
  target_include_directories(pcscd_vpcd_pkcs15_opensc_written PRIVATE ${_sc}/smoke)
  target_link_libraries(pcscd_vpcd_pkcs15_opensc_written PRIVATE libpkcs15 GTest::gtest GTest::gtest_main
    Threads::Threads)
  add_dependencies(pcscd_vpcd_pkcs15_opensc_written cardsim)
  target_compile_definitions(pcscd_vpcd_pkcs15_opensc_written PRIVATE CARDSIM_PATH="$<TARGET_FILE:cardsim>"
    SMOKE_DIR="${_sc}/smoke")
  add_test(NAME pcscd_vpcd_pkcs15_opensc_written COMMAND pcscd_vpcd_pkcs15_opensc_written)
  if(TARGET suite_tests)
    add_dependencies(suite_tests pcscd_vpcd_pkcs15_opensc_written)
  endif()
  set_tests_properties(pcscd_vpcd_pkcs15_opensc_written PROPERTIES RESOURCE_LOCK "${SUITE_PCSCD_LOCK}" TIMEOUT 300
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endif()
# A card pulled in the middle of a key generation or import and put back: no key record or key file is left.
if(TARGET libpkcs15)
  add_executable(pcscd_vpcd_pkcs15_pulled ${CMAKE_SOURCE_DIR}/libpkcs15/tests/pcscd/pcscd_vpcd_pkcs15_pulled.cpp)
  target_include_directories(pcscd_vpcd_pkcs15_pulled PRIVATE ${_sc}/smoke)
  target_link_libraries(pcscd_vpcd_pkcs15_pulled PRIVATE libpkcs15 OpenSSL::Crypto GTest::gtest GTest::gtest_main
    Threads::Threads)
  add_dependencies(pcscd_vpcd_pkcs15_pulled cardsim)
  target_compile_definitions(pcscd_vpcd_pkcs15_pulled PRIVATE CARDSIM_PATH="$<TARGET_FILE:cardsim>"
    SMOKE_DIR="${_sc}/smoke")
  # Its pull points in parts that run side by side, each with a pcscd of its own.
  suite_sharded_test(NAME pcscd_vpcd_pkcs15_pulled SHARDS 4 ROWS COMMAND pcscd_vpcd_pkcs15_pulled
    PROPERTIES RESOURCE_LOCK "${SUITE_PCSCD_LOCK}" TIMEOUT 600 COST 1000
               SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  if(TARGET suite_tests)
    add_dependencies(suite_tests pcscd_vpcd_pkcs15_pulled)
  endif()
endif()

# cardsim's IAS-ECC card profiles on its line protocol.
add_test(NAME cardsim_ias_profiles COMMAND sh ${_sc}/cardsim/cardsim_ias_profiles.sh $<TARGET_FILE:cardsim>)
set_tests_properties(cardsim_ias_profiles PROPERTIES TIMEOUT 120)
if(TARGET suite_tests)
  add_dependencies(suite_tests cardsim)
endif()

# The pcscd programs declare what they need from outside (suite_need.h).
suite_test_support(pcscd_vpcd_smoke pcscd_vpcd_scp02 pcscd_vpcd_globalplatform pcscd_vpcd_iasecc pcscd_vpcd_classic
  pcscd_vpcd_pkcs15_read pcscd_vpcd_pkcs15_card pcscd_vpcd_pkcs15_lists pcscd_vpcd_pkcs15_economy
  pcscd_vpcd_pkcs15_keys pcscd_vpcd_setcos_cosmopolic pcscd_vpcd_pkcs15_init pcscd_vpcd_pkcs15_create
  pcscd_vpcd_pkcs15_sign pcscd_vpcd_pkcs15_opensc_written pcscd_vpcd_pkcs15_pulled)

# The longest pcscd runs start first, so that they do not end the test run
# alone when the pcscd runs go side by side.
foreach(_suite_long pcscd_vpcd_pkcs15_keys)
  if(TEST ${_suite_long})
    set_tests_properties(${_suite_long} PROPERTIES COST 1000)
  endif()
endforeach()
