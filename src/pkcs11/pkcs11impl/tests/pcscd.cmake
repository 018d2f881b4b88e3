# The card manager once through pcscd, the virtual reader and the relay to
# cardsim (module tree only, like the module's own pcscd test).
if(TARGET cardsim)
  set(_cm ${CMAKE_SOURCE_DIR}/src/pkcs11/pkcs11impl/tests/card/pcscd)
  add_executable(cardmgr_pcscd_tests ${_cm}/cardmgr_pcscd_test.cpp)
  add_dependencies(cardmgr_pcscd_tests cardsim)
  target_link_libraries(cardmgr_pcscd_tests PRIVATE pkcs11impl GTest::gtest GTest::gtest_main Threads::Threads)
  target_include_directories(cardmgr_pcscd_tests PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/libsmartcard/tests/smoke)
  target_compile_definitions(cardmgr_pcscd_tests PRIVATE CARDSIM_PATH="$<TARGET_FILE:cardsim>"
    SMOKE_DIR="${CMAKE_SOURCE_DIR}/libsmartcard/tests/smoke")
  add_test(NAME cardmgr_pcscd COMMAND cardmgr_pcscd_tests)
  set_tests_properties(cardmgr_pcscd PROPERTIES RESOURCE_LOCK "${SUITE_PCSCD_LOCK}" TIMEOUT 180
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  if(TARGET suite_tests)
    add_dependencies(suite_tests cardmgr_pcscd_tests)
  endif()
  unset(_cm)
endif()

# Card contents through the real card layer and the simulated reader library,
# whose cards the tests swap for file-system images.
if(TARGET nolbex)
  set(_cc ${CMAKE_SOURCE_DIR}/src/pkcs11/pkcs11impl/tests/card/contents)
  add_executable(cardcontents_tests ${_cc}/cardcontents_test.cpp)
  add_dependencies(cardcontents_tests nolbex)
  target_link_libraries(cardcontents_tests PRIVATE pkcs11impl GTest::gtest GTest::gtest_main ${CMAKE_DL_LIBS})
  target_include_directories(cardcontents_tests PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/libsmartcard/tests/doubles
    ${CMAKE_SOURCE_DIR}/tools/testsupport)
  target_compile_definitions(cardcontents_tests PRIVATE NOLBEX_PATH="$<TARGET_FILE:nolbex>")
  suite_discover_tests(cardcontents_tests PROPERTIES TIMEOUT 120)
  if(TARGET suite_tests)
    add_dependencies(suite_tests cardcontents_tests)
  endif()
  unset(_cc)
endif()

# The module's slots and tokens through pcscd, the virtual reader and cardsim,
# as pkcs11-tool and p11tool list them.
if(TARGET karvenp11 AND TARGET cardsim)
  set(_sl ${CMAKE_SOURCE_DIR}/src/pkcs11/pkcs11impl/tests/module)
  set(_sl_preload "${SUITE_SANITIZER_PRELOAD}")
  add_executable(pcscd_vpcd_slots_tests ${_sl}/slots_pcscd_test.cpp)
  add_dependencies(pcscd_vpcd_slots_tests karvenp11 cardsim)
  target_link_libraries(pcscd_vpcd_slots_tests PRIVATE libsmartcard GTest::gtest GTest::gtest_main Threads::Threads
    ${CMAKE_DL_LIBS})
  target_include_directories(pcscd_vpcd_slots_tests PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/libsmartcard/tests/smoke
    ${_sl})
  target_compile_definitions(pcscd_vpcd_slots_tests PRIVATE KARVENP11_PATH="$<TARGET_FILE:karvenp11>"
    CARDSIM_PATH="$<TARGET_FILE:cardsim>" SMOKE_DIR="${CMAKE_SOURCE_DIR}/libsmartcard/tests/smoke"
    TOOL_PRELOAD="${_sl_preload}")
  # Side by side in 2 parts, each with a pcscd of its own.
  suite_sharded_test(NAME pcscd_vpcd_slots SHARDS 2 COMMAND pcscd_vpcd_slots_tests
    PROPERTIES RESOURCE_LOCK "${SUITE_PCSCD_LOCK}" TIMEOUT 600 COST 1000
               SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  if(TARGET suite_tests)
    add_dependencies(suite_tests pcscd_vpcd_slots_tests)
  endif()
  unset(_sl)
  unset(_sl_preload)
endif()

# Secure messaging set up by the card contents refresh, on cardsim's
# personalised IAS-ECC card in this process.
if(TARGET sc_cardsim_core)
  set(_sm ${CMAKE_SOURCE_DIR}/src/pkcs11/pkcs11impl/tests/card/securemessaging)
  add_executable(cardsm_tests ${_sm}/cardsm_test.cpp)
  target_link_libraries(cardsm_tests PRIVATE pkcs11impl sc_cardsim_core OpenSSL::Crypto GTest::gtest GTest::gtest_main)
  target_include_directories(cardsm_tests PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/src/pkcs11/pkcs11impl)
  suite_discover_tests(cardsm_tests PROPERTIES TIMEOUT 120)
  if(TARGET suite_tests)
    add_dependencies(suite_tests cardsm_tests)
  endif()
  unset(_sm)
endif()

# The card token driven by pkcs11-tool and p11tool through pcscd, the virtual
# reader and cardsim's ClassIC card, personalised by the test through the
# PKCS#15 layer.
if(TARGET karvenp11 AND TARGET cardsim AND TARGET libpkcs15)
  set(_pt ${CMAKE_SOURCE_DIR}/src/pkcs11/pkcs11impl/tests/module)
  set(_pt_preload "${SUITE_SANITIZER_PRELOAD}")
  add_executable(pcscd_vpcd_pkcs11_tool_tests ${_pt}/pkcs11tool_pcscd_test.cpp)
  add_dependencies(pcscd_vpcd_pkcs11_tool_tests karvenp11 cardsim)
  target_link_libraries(pcscd_vpcd_pkcs11_tool_tests PRIVATE libpkcs15 OpenSSL::Crypto GTest::gtest GTest::gtest_main
    Threads::Threads ${CMAKE_DL_LIBS})
  target_include_directories(pcscd_vpcd_pkcs11_tool_tests PRIVATE ${CMAKE_SOURCE_DIR}
    ${CMAKE_SOURCE_DIR}/libsmartcard/tests/smoke ${_pt})
  target_compile_definitions(pcscd_vpcd_pkcs11_tool_tests PRIVATE KARVENP11_PATH="$<TARGET_FILE:karvenp11>"
    CARDSIM_PATH="$<TARGET_FILE:cardsim>" SMOKE_DIR="${CMAKE_SOURCE_DIR}/libsmartcard/tests/smoke"
    TOOL_PRELOAD="${_pt_preload}")
  # Side by side in 2 parts, each with a pcscd of its own.
  suite_sharded_test(NAME pcscd_vpcd_pkcs11_tool SHARDS 2 COMMAND pcscd_vpcd_pkcs11_tool_tests
    PROPERTIES RESOURCE_LOCK "${SUITE_PCSCD_LOCK}" TIMEOUT 600 COST 1000
               SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  if(TARGET suite_tests)
    add_dependencies(suite_tests pcscd_vpcd_pkcs11_tool_tests)
  endif()
  unset(_pt)
  unset(_pt_preload)
endif()

# Token initialisation through pcscd, the virtual reader and cardsim's blank
# ClassIC card (issued through the PKCS#15 layer): pkcs11-tool --init-token, InitializeCard with templates, read
# back by pkcs11-tool and pkcs15-tool.
if(TARGET karvenp11 AND TARGET cardsim AND TARGET libpkcs15)
  set(_ti ${CMAKE_SOURCE_DIR}/src/pkcs11/pkcs11impl/tests/module)
  set(_ti_preload "${SUITE_SANITIZER_PRELOAD}")
  add_executable(pcscd_vpcd_token_init_tests ${_ti}/tokeninit_pcscd_test.cpp)
  add_dependencies(pcscd_vpcd_token_init_tests karvenp11 cardsim)
  target_link_libraries(pcscd_vpcd_token_init_tests PRIVATE libpkcs15 GTest::gtest GTest::gtest_main Threads::Threads
    ${CMAKE_DL_LIBS})
  target_include_directories(pcscd_vpcd_token_init_tests PRIVATE ${CMAKE_SOURCE_DIR}
    ${CMAKE_SOURCE_DIR}/libsmartcard/tests/smoke ${_ti})
  target_compile_definitions(pcscd_vpcd_token_init_tests PRIVATE KARVENP11_PATH="$<TARGET_FILE:karvenp11>"
    CARDSIM_PATH="$<TARGET_FILE:cardsim>" SMOKE_DIR="${CMAKE_SOURCE_DIR}/libsmartcard/tests/smoke"
    TOOL_PRELOAD="${_ti_preload}")
  # Side by side in 3 parts, each with a pcscd of its own.
  suite_sharded_test(NAME pcscd_vpcd_token_init SHARDS 3 COMMAND pcscd_vpcd_token_init_tests
    PROPERTIES RESOURCE_LOCK "${SUITE_PCSCD_LOCK}" TIMEOUT 600 COST 1000
               SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  if(TARGET suite_tests)
    add_dependencies(suite_tests pcscd_vpcd_token_init_tests)
  endif()
  unset(_ti)
  unset(_ti_preload)
endif()

# The personalised IAS-ECC card reset under the module's feet: its own
# program, so that the module is loaded here for the first time.
if(TARGET karvenp11 AND TARGET cardsim AND TARGET libpkcs15)
  set(_ir ${CMAKE_SOURCE_DIR}/src/pkcs11/pkcs11impl/tests/module)
  add_executable(pcscd_vpcd_ias_reset_tests ${_ir}/ias_reset_pcscd_test.cpp)
  add_dependencies(pcscd_vpcd_ias_reset_tests karvenp11 cardsim)
  target_link_libraries(pcscd_vpcd_ias_reset_tests PRIVATE libsmartcard GTest::gtest GTest::gtest_main Threads::Threads
    ${CMAKE_DL_LIBS})
  target_include_directories(pcscd_vpcd_ias_reset_tests PRIVATE ${CMAKE_SOURCE_DIR}
    ${CMAKE_SOURCE_DIR}/libsmartcard/tests/smoke)
  target_compile_definitions(pcscd_vpcd_ias_reset_tests PRIVATE KARVENP11_PATH="$<TARGET_FILE:karvenp11>"
    CARDSIM_PATH="$<TARGET_FILE:cardsim>" SMOKE_DIR="${CMAKE_SOURCE_DIR}/libsmartcard/tests/smoke")
  add_test(NAME pcscd_vpcd_ias_reset COMMAND pcscd_vpcd_ias_reset_tests)
  set_tests_properties(pcscd_vpcd_ias_reset PROPERTIES RESOURCE_LOCK "${SUITE_PCSCD_LOCK}" TIMEOUT 180
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  if(TARGET suite_tests)
    add_dependencies(suite_tests pcscd_vpcd_ias_reset_tests)
  endif()
  unset(_ir)
endif()

# The card token driven by pkcs11-tool and p11tool through pcscd, the virtual
# reader and cardsim's SetCOS 4.4.1, CosmopolIC and IAS-ECC cards,
# personalised by the test; the qualified part of SetCOS 4.4.1 and CosmopolIC.
if(TARGET karvenp11 AND TARGET cardsim AND TARGET libpkcs15 AND TARGET sc_cardsim_core)
  set(_pc ${CMAKE_SOURCE_DIR}/src/pkcs11/pkcs11impl/tests/module)
  set(_pc_preload "${SUITE_SANITIZER_PRELOAD}")
  add_executable(pcscd_vpcd_pkcs11_tool_cards_tests ${_pc}/pkcs11tool_cards_pcscd_test.cpp)
  add_dependencies(pcscd_vpcd_pkcs11_tool_cards_tests karvenp11 cardsim)
  target_link_libraries(pcscd_vpcd_pkcs11_tool_cards_tests PRIVATE libpkcs15 sc_cardsim_core OpenSSL::Crypto
    GTest::gtest GTest::gtest_main Threads::Threads ${CMAKE_DL_LIBS})
  target_include_directories(pcscd_vpcd_pkcs11_tool_cards_tests PRIVATE ${CMAKE_SOURCE_DIR}
    ${CMAKE_SOURCE_DIR}/libsmartcard/tests/smoke ${CMAKE_SOURCE_DIR}/libsmartcard/tests/cardsim ${_pc})
  find_file(_pc_softhsm libsofthsm2.so PATHS /usr/lib/softhsm /usr/lib/x86_64-linux-gnu/softhsm NO_DEFAULT_PATH)
  if(NOT _pc_softhsm)
    set(_pc_softhsm "")
  endif()
  target_compile_definitions(pcscd_vpcd_pkcs11_tool_cards_tests PRIVATE KARVENP11_PATH="$<TARGET_FILE:karvenp11>"
    CARDSIM_PATH="$<TARGET_FILE:cardsim>" SMOKE_DIR="${CMAKE_SOURCE_DIR}/libsmartcard/tests/smoke"
    TOOL_PRELOAD="${_pc_preload}" SOFTHSM_PATH="${_pc_softhsm}")
  # Side by side in 8 parts, each with a pcscd of its own; the public-key
  # objects of the IAS-ECC card, with pkcs11-tool's and p11tool's tests of
  # them, and the rounds of keys made and destroyed on each card kind, each
  # as a test of its own.
  suite_sharded_test(NAME pcscd_vpcd_pkcs11_tool_cards SHARDS 8
    COMMAND pcscd_vpcd_pkcs11_tool_cards_tests
            --gtest_filter=-ToolCardsPcscd.IasPublicKeyObjectsAndKeyFlags:ToolCardsPcscd.*KeysGiveTheirRoomBack
    PROPERTIES RESOURCE_LOCK "${SUITE_PCSCD_LOCK}" TIMEOUT 900 COST 1000
               SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  add_test(NAME pcscd_vpcd_pkcs11_tool_cards_public_keys COMMAND pcscd_vpcd_pkcs11_tool_cards_tests
    --gtest_filter=ToolCardsPcscd.IasPublicKeyObjectsAndKeyFlags)
  set_tests_properties(pcscd_vpcd_pkcs11_tool_cards_public_keys PROPERTIES RESOURCE_LOCK "${SUITE_PCSCD_LOCK}"
    TIMEOUT 300 COST 1000 SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  # The IAS-ECC card's rows in five tests (RSA and P-256 imported and
  # generated, the other curves), the other card kinds' in two each.
  foreach(_pc_test IasImportedRsa IasGeneratedRsa IasImportedP256 IasGeneratedP256 IasOtherCurves
                   SetcosImported SetcosGenerated CosmopolicImported CosmopolicGenerated
                   ClassicImported ClassicGenerated)
    string(TOLOWER "${_pc_test}" _pc_lower)
    add_test(NAME pcscd_vpcd_pkcs11_tool_cards_key_room_${_pc_lower} COMMAND pcscd_vpcd_pkcs11_tool_cards_tests
      --gtest_filter=ToolCardsPcscd.${_pc_test}KeysGiveTheirRoomBack)
    set_tests_properties(pcscd_vpcd_pkcs11_tool_cards_key_room_${_pc_lower} PROPERTIES
      RESOURCE_LOCK "${SUITE_PCSCD_LOCK}" TIMEOUT 1200 COST 1000 SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  endforeach()
  unset(_pc_test)
  unset(_pc_lower)
  if(TARGET suite_tests)
    add_dependencies(suite_tests pcscd_vpcd_pkcs11_tool_cards_tests)
  endif()
  unset(_pc)
  unset(_pc_preload)
endif()

# The personalised ClassIC card pulled in the middle of module calls and put
# back, and the reader removed while logged in: the module in this process.
if(TARGET karvenp11 AND TARGET cardsim AND TARGET libpkcs15)
  set(_pu ${CMAKE_SOURCE_DIR}/src/pkcs11/pkcs11impl/tests/module)
  add_executable(pcscd_vpcd_pkcs11_pulled_tests ${_pu}/pulled_pcscd_test.cpp)
  add_dependencies(pcscd_vpcd_pkcs11_pulled_tests karvenp11 cardsim)
  target_link_libraries(pcscd_vpcd_pkcs11_pulled_tests PRIVATE libpkcs15 GTest::gtest GTest::gtest_main
    Threads::Threads ${CMAKE_DL_LIBS})
  target_include_directories(pcscd_vpcd_pkcs11_pulled_tests PRIVATE ${CMAKE_SOURCE_DIR}
    ${CMAKE_SOURCE_DIR}/libsmartcard/tests/smoke ${_pu})
  target_compile_definitions(pcscd_vpcd_pkcs11_pulled_tests PRIVATE KARVENP11_PATH="$<TARGET_FILE:karvenp11>"
    CARDSIM_PATH="$<TARGET_FILE:cardsim>" SMOKE_DIR="${CMAKE_SOURCE_DIR}/libsmartcard/tests/smoke")
  # The pull rows in parts side by side, each with a pcscd of its own; the
  # reader's removal as a test of its own.
  suite_sharded_test(NAME pcscd_vpcd_pkcs11_pulled SHARDS 12 ROWS
    COMMAND pcscd_vpcd_pkcs11_pulled_tests --gtest_filter=PulledPcscd.Pulled*
    PROPERTIES RESOURCE_LOCK "${SUITE_PCSCD_LOCK}" TIMEOUT 600 COST 1000
               SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  add_test(NAME pcscd_vpcd_pkcs11_pulled_reader COMMAND pcscd_vpcd_pkcs11_pulled_tests
    --gtest_filter=-PulledPcscd.Pulled*)
  set_tests_properties(pcscd_vpcd_pkcs11_pulled_reader PROPERTIES RESOURCE_LOCK "${SUITE_PCSCD_LOCK}" TIMEOUT 600
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  if(TARGET suite_tests)
    add_dependencies(suite_tests pcscd_vpcd_pkcs11_pulled_tests)
  endif()
  unset(_pu)
endif()

# The test-support helpers for the programs declared here.
suite_test_support(pcscd_vpcd_slots_tests cardsm_tests pcscd_vpcd_pkcs11_tool_tests pcscd_vpcd_token_init_tests
                   pcscd_vpcd_ias_reset_tests pcscd_vpcd_pkcs11_tool_cards_tests pcscd_vpcd_pkcs11_pulled_tests)
