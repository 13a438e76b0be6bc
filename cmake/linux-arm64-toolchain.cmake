# Cross-compiling for Debian's arm64 with its cross toolchain
# (crossbuild-essential-arm64) and the arm64 libraries installed beside this
# machine's through multiarch. What the build runs of its own (tests,
# quorvel_icon_tool) runs under qemu-user, called explicitly: no binfmt_misc handler.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(triple aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${triple}-gcc)
set(CMAKE_CXX_COMPILER ${triple}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${triple})
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
