# Builds of the Windows program: the MinGW-w64 toolchain that Qt was built
# with, and the cached Qt and libsodium (CMAKE_PREFIX_PATH, from
# QUORVEL_WINDOWS_PREFIX) searched as part of the target system.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake)
list(APPEND CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH})
