# Cross-building for 64-bit ARM with Debian's cross compiler; the tests run under qemu-aarch64,
# since the build machine cannot start ARM programs itself.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# ARM libraries come from Debian's multiarch packages (/usr/lib/aarch64-linux-gnu); headers that
# do not depend on the machine (nlohmann-json) from /usr/include.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# The window's Qt (qt6-base-dev:arm64) names its moc and rcc in /usr/lib/qt6/libexec, where the
# build machine's qt6-base-dev-tools puts them: Debian's Qt needs no QT_HOST_PATH to find them.
# The programs load the ARM C library of the multiarch packages (libc6:arm64, which every ARM
# library brings) with its own dynamic loader, /lib/ld-linux-aarch64.so.1. Under -L
# /usr/aarch64-linux-gnu the cross compiler's loader, of another point release, would start
# them with that C library, and with the mix a program's second thread never starts (the
# window's X connection runs one).
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64;-L;/)
# pkg-config would find the build machine's libraries; only the ARM ones can be linked.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} /)
