# The ThreadSanitizer tree's program of the threaded tests.
include(${CMAKE_CURRENT_LIST_DIR}/threads.cmake)
