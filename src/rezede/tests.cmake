# Deferred to the end of the top-level list: the scripted PKCS#11 module the
# application context's tests load is declared after the GUI library.
if(TARGET qtgui_rezede_tests AND TARGET fakep11)
  add_dependencies(qtgui_rezede_tests fakep11)
  target_compile_definitions(qtgui_rezede_tests PRIVATE FAKEP11_PATH="$<TARGET_FILE:fakep11>")
endif()
