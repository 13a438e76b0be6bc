# The Windows build, cross-compiled here with MinGW-w64 against the static Qt
# and libsodium that scripts/windows-toolchain builds. Its programs, tests and
# build-time tools run under Wine, through tests/windows/wine-run.
set(QUORVEL_WINEPREFIX ${PROJECT_BINARY_DIR}/wine CACHE PATH "Wine prefix of the Windows tests")
configure_file(${PROJECT_SOURCE_DIR}/tests/windows/wine-run.in ${PROJECT_BINARY_DIR}/wine-run @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_BINARY_DIR}/wine-run)
# The link time in the PE header would make every build's bytes differ;
# Windows does not need it.
add_link_options(LINKER:--no-insert-timestamp)
