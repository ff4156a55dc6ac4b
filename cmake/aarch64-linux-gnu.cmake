# Cross-compiling for 64-bit ARM Linux (Debian arm64, the Raspberry Pi OS of
# today) with Debian's cross-compiler and the arm64 libraries of multiarch
# (dpkg --add-architecture arm64; libsdl2-dev:arm64 and the rest), which
# live beside the host's, under /usr/lib/aarch64-linux-gnu and
# /usr/include: tools/dev.sh package arm64.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# The libraries and their CMake and pkg-config files of arm64 only, never
# the host's.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
# Programs the tests start, such as the capture tool's, run under qemu-user.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
