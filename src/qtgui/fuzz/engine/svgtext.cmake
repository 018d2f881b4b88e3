# The SVG check needs no meta-object compiler (as refname.cmake says).
set_target_properties(${ft} PROPERTIES AUTOMOC OFF)
