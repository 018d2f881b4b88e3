# The document types' file check needs no meta-object compiler (as engine/refname.cmake says).
set_target_properties(${ft} PROPERTIES AUTOMOC OFF)
