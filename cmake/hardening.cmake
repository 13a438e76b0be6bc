# Debian's hardening, what `dpkg-buildflags` gives with hardening=+all, for
# every build a user gets: the release preset, ./scripts/run, the package and
# `cmake --install`. The sanitizer and fuzz presets turn it off and keep
# their own flags.
option(QUORVEL_HARDENING "Stack protection, FORTIFY_SOURCE, PIE, full RELRO" ON)

add_library(quorvel_hardening INTERFACE)
if(QUORVEL_HARDENING AND WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # MinGW-w64: the same stack protection and FORTIFY_SOURCE (libssp, linked
    # in statically), and a PE header asking for ASLR with high entropy and
    # DEP. ELF's RELRO and the like have no PE counterpart.
    target_compile_options(quorvel_hardening INTERFACE
        -fstack-protector-strong
        $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2>)
    target_link_options(quorvel_hardening INTERFACE -fstack-protector-strong
        LINKER:--dynamicbase LINKER:--high-entropy-va LINKER:--nxcompat)
elseif(QUORVEL_HARDENING AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    include(CheckCXXCompilerFlag)
    include(CheckPIESupported)
    check_pie_supported(LANGUAGES CXX)
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    target_compile_options(quorvel_hardening INTERFACE
        -fstack-protector-strong -fstack-clash-protection
        # FORTIFY_SOURCE needs the optimiser; a debug build would only warn.
        $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2>)
    check_cxx_compiler_flag(-fcf-protection QUORVEL_HAS_CF_PROTECTION)
    if(QUORVEL_HAS_CF_PROTECTION)
        target_compile_options(quorvel_hardening INTERFACE -fcf-protection)
    endif()
    target_link_options(quorvel_hardening INTERFACE LINKER:-z,relro LINKER:-z,now)
endif()
