# Builds of the Windows program: the MinGW-w64 toolchain that Qt was built
# with, and the cached Qt and libsodium (CMAKE_PREFIX_PATH, from
# QUORVEL_WINDOWS_PREFIX) searched as part of the target system.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake)
list(APPEND CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH})
# A static Qt links its plugins (the windows platform plugin above all) only
# through its plugin packages. Debian's Qt 6.8 turns their automatic
# inclusion off by default, which suits its shared Qt and leaves a static
# program with no platform plugin; Qt 6.4 has no such switch.
set(QT_SKIP_AUTO_PLUGIN_INCLUSION OFF)
