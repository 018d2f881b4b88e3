# The runtime context's layout comes from the SOAP library's definitions.
target_compile_options(${ft} PRIVATE ${GSOAPPP_CFLAGS})
