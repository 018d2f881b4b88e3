# The desktop programs' pictures under ":/images/images/": every file of
# src/qtgui/images (subfolders too, e.g. flags/), by its path there, and the
# PNGs rendered from src/qtgui/pictures (pictures.cmake), by theirs.
# Included from deps.cmake in the scope of suite_library(qtgui ...) (sees
# ${dir} and ${target}). As with the catalogues (translations.cmake), the
# compiled resource is one object library handed to every program's link, so
# that its static registration is not dropped from the archive.
set(_img_out ${CMAKE_BINARY_DIR}/qtgui_images)
file(MAKE_DIRECTORY ${_img_out})
file(GLOB_RECURSE _img_all CONFIGURE_DEPENDS RELATIVE ${dir}/images ${dir}/images/*)
list(SORT _img_all)
set(_img_files)
set(_img_deps)
foreach(_img ${_img_all})
  string(APPEND _img_files "    <file alias=\"images/${_img}\">${dir}/images/${_img}</file>\n")
  list(APPEND _img_deps ${dir}/images/${_img})
endforeach()
foreach(_img ${qtgui_rendered_pictures})
  string(APPEND _img_files "    <file alias=\"images/${_img}\">${_img_out}/rendered/${_img}</file>\n")
  list(APPEND _img_deps ${_img_out}/rendered/${_img})
endforeach()
set(_img_qrc ${_img_out}/morvelan_images.qrc)
file(CONFIGURE OUTPUT ${_img_qrc} CONTENT
"<!DOCTYPE RCC><RCC version=\"1.0\">
<qresource prefix=\"/images\">
${_img_files}</qresource>
</RCC>
" @ONLY)
set(_img_cpp ${_img_out}/qrc_morvelan_images.cpp)
add_custom_command(OUTPUT ${_img_cpp}
  COMMAND $<TARGET_FILE:Qt5::rcc> --name morvelan_images -o ${_img_cpp} ${_img_qrc}
  DEPENDS ${_img_qrc} ${_img_deps} VERBATIM
  COMMENT "rcc morvelan_images.qrc")
add_library(qtgui_images OBJECT ${_img_cpp})
target_link_libraries(qtgui_images PRIVATE Qt5::Core)
target_link_libraries(${target} INTERFACE $<TARGET_OBJECTS:qtgui_images>)
add_dependencies(${target} qtgui_images)
