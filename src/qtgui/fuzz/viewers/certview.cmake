# The certificate views' target holds no Qt object of its own: moc stays off
# for it (as engine/refname.cmake says).
set_target_properties(${ft} PROPERTIES AUTOMOC OFF)
