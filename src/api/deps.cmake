# The interface asks the PDF signer which digests a PDF signature needs; the
# two static libraries resolve each other.
target_link_libraries(${target} PUBLIC mrvpdf)
