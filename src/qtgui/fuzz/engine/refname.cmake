# The reference-name check needs no meta-object compiler: moc stays off for its
# target and for the replay program that links it (the library's Qt targets are
# linked through the library, where moc cannot see them).
set_target_properties(${ft} PROPERTIES AUTOMOC OFF)
set_target_properties(${replay} PROPERTIES AUTOMOC OFF)
