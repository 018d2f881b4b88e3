# The cloud-token configuration model needs no meta-object compiler.
set_target_properties(${ft} PROPERTIES AUTOMOC OFF)
