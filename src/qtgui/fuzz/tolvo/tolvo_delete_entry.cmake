# Cutting a token entry needs no meta-object compiler.
set_target_properties(${ft} PROPERTIES AUTOMOC OFF)
