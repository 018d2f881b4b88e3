# Files the desktop programs name that the build renders from sources in the
# tree with qtgui_render (Qt's own SVG and PDF writers, run at build time):
# - every pictures/*.svg (subfolders too) as the PNG of the same name under
#   ":/images/images/" (images.cmake adds them to the resource), at the SVG's
#   own width and height;
# - the user guides guide/guide_<lang>.html (Polish, English, Ukrainian and
#   Russian) as the PDFs the help opens,
#   "doc/MV Signature Users Guide <LANG>.pdf" in the build tree as installed
#   (beside bin/) and under the install prefix.
# Included from deps.cmake in the scope of suite_library(qtgui ...) (sees
# ${target}, ${dir} and ${srcs}), before the configuration program's build
# takes ${srcs}.
set(_render_main ${dir}/pictures/render/render.cpp)
list(REMOVE_ITEM srcs ${_render_main})
set_property(TARGET ${target} PROPERTY SOURCES ${srcs})
add_executable(qtgui_render ${_render_main})
target_link_libraries(qtgui_render PRIVATE Qt5::Gui Qt5::Svg)
set_target_properties(qtgui_render PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools
  AUTOMOC OFF AUTOUIC OFF
  CROSSCOMPILING_EMULATOR "")
# A sanitised build's tool must not fail the build over the toolkit's
# allocations left at exit.
set(_render ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:qtgui_render>)

set(_rendered_dir ${CMAKE_BINARY_DIR}/qtgui_images/rendered)
file(GLOB_RECURSE _svg_all CONFIGURE_DEPENDS RELATIVE ${dir}/pictures ${dir}/pictures/*.svg)
list(SORT _svg_all)
set(qtgui_rendered_pictures)
foreach(_svg ${_svg_all})
  string(REGEX REPLACE "\\.svg$" ".png" _png ${_svg})
  get_filename_component(_png_dir ${_rendered_dir}/${_png} DIRECTORY)
  add_custom_command(OUTPUT ${_rendered_dir}/${_png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_png_dir}
    COMMAND ${_render} png ${dir}/pictures/${_svg} ${_rendered_dir}/${_png}
    DEPENDS qtgui_render ${dir}/pictures/${_svg} VERBATIM
    COMMENT "render ${_png}")
  list(APPEND qtgui_rendered_pictures ${_png})
endforeach()

set(_guides)
foreach(_lang PL EN UKR RU)
  string(TOLOWER ${_lang} _lower)
  set(_pdf "${CMAKE_BINARY_DIR}/doc/MV Signature Users Guide ${_lang}.pdf")
  add_custom_command(OUTPUT ${_pdf}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
    COMMAND ${_render} pdf ${dir}/guide/guide_${_lower}.html ${_pdf}
    DEPENDS qtgui_render ${dir}/guide/guide_${_lower}.html VERBATIM
    COMMENT "render the user guide ${_lang}")
  list(APPEND _guides ${_pdf})
endforeach()
add_custom_target(qtgui_guides ALL DEPENDS ${_guides})
add_dependencies(${target} qtgui_guides)
install(FILES ${_guides} DESTINATION doc COMPONENT morvelan_guide)
