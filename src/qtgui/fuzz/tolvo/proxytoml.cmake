# The proxy-table editor of the cloud-token configuration needs no meta-object compiler.
set_target_properties(${ft} PROPERTIES AUTOMOC OFF)
