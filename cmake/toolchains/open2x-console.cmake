# Build for the handheld itself with a GCC 4.0-4.7 arm-*-linux cross toolchain that carries its own SDL 1.2
# (Open2x, devkitGP2X, the vendor SDK; Wiz toolchains with CONSOLE_WIZ=ON):
#   cmake -S . -B build-console -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/open2x-console.cmake \
#         -DCONSOLE_TOOLCHAIN_PREFIX=/opt/open2x/gcc-4.1.1-glibc-2.3.6/bin/arm-open2x-linux-
#   cmake --build build-console        # -> build-console/pocket3d.gpe and porsche.3do beside it
# The prefix is the compilers' path up to "gcc"/"g++". Headers and libraries (SDL among them) are looked up in
# the toolchain's own tree: <base>/, <base>/<target>/ and <base>/<target>/sys-root/ (base = the folder above
# bin/), plus CONSOLE_SYSROOT when given; the toolchain's sdl-config (<prefix>sdl-config or bin/sdl-config),
# when there is one, gives SDL's flags. Without one a static link adds CONSOLE_SDL_STATIC_LIBS after libSDL.a.
# Options: CONSOLE_WIZ (ARMv5TE code for the Wiz's ARM926EJ-S instead of ARMv4T for the F100/F200's ARM920T),
# CONSOLE_STATIC (link everything in, as console programs are; default ON).
# Only the program is built (C++98); the tests, the tools and the benchmarks are C++20 and stay off.
if(NOT CONSOLE_TOOLCHAIN_PREFIX AND DEFINED ENV{CONSOLE_TOOLCHAIN_PREFIX})
    set(CONSOLE_TOOLCHAIN_PREFIX "$ENV{CONSOLE_TOOLCHAIN_PREFIX}")
endif()
if(NOT CONSOLE_TOOLCHAIN_PREFIX)
    message(FATAL_ERROR "give -DCONSOLE_TOOLCHAIN_PREFIX=/path/to/bin/arm-...-linux- (the compilers' prefix)")
endif()
set(CONSOLE_TOOLCHAIN_PREFIX "${CONSOLE_TOOLCHAIN_PREFIX}" CACHE STRING "Cross compilers' path prefix")
set(CONSOLE_SYSROOT "${CONSOLE_SYSROOT}" CACHE PATH "Extra root with the device's headers and libraries")
option(CONSOLE_WIZ "ARMv5TE code for the GP2X Wiz (ARM926EJ-S) instead of ARMv4T" OFF)
option(CONSOLE_STATIC "Link statically, as console programs are" ON)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CONSOLE_TOOLCHAIN_PREFIX CONSOLE_SYSROOT CONSOLE_WIZ)

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER "${CONSOLE_TOOLCHAIN_PREFIX}gcc")
set(CMAKE_CXX_COMPILER "${CONSOLE_TOOLCHAIN_PREFIX}g++")
if(NOT EXISTS "${CMAKE_CXX_COMPILER}")
    message(FATAL_ERROR "no compiler at ${CMAKE_CXX_COMPILER}")
endif()

# <base>/bin/<target>-g++ : base and target from the prefix.
get_filename_component(bin_dir "${CONSOLE_TOOLCHAIN_PREFIX}gcc" DIRECTORY)
get_filename_component(base "${bin_dir}" DIRECTORY)
get_filename_component(target "${CONSOLE_TOOLCHAIN_PREFIX}" NAME)
string(REGEX REPLACE "-$" "" target "${target}")
set(CMAKE_FIND_ROOT_PATH ${CONSOLE_SYSROOT} ${base} ${base}/${target} ${base}/${target}/sys-root)
# Debian-style trees keep libraries in lib/<target>/; elsewhere the folder is simply absent.
set(CMAKE_LIBRARY_ARCHITECTURE ${target})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The toolchain's sdl-config: beside the compilers, plain or with their prefix.
foreach(candidate "${CONSOLE_TOOLCHAIN_PREFIX}sdl-config" "${bin_dir}/sdl-config")
    if(EXISTS "${candidate}" AND NOT DEFINED CONSOLE_SDL_CONFIG)
        set(CONSOLE_SDL_CONFIG "${candidate}" CACHE FILEPATH "The toolchain's sdl-config")
    endif()
endforeach()

# The CPU: ARM state, every float operation a library call (neither console has an FPU).
if(CONSOLE_WIZ)
    set(cpu_flags "-march=armv5te -mtune=arm926ej-s -marm -mfloat-abi=soft")
else()
    set(cpu_flags "-march=armv4t -mtune=arm920t -marm -mfloat-abi=soft")
endif()
set(CMAKE_C_FLAGS_INIT "${cpu_flags}")
set(CMAKE_CXX_FLAGS_INIT "${cpu_flags}")
# The assembler gets them too: the .S files name no CPU (GNU as 2.16 knows no .arch), and an old-ABI driver
# that does not default to soft float would mark their objects hardware-FP, which ld refuses to mix.
set(CMAKE_ASM_FLAGS_INIT "${cpu_flags}")

set(POCKET3D_CONSOLE ON CACHE BOOL "")
set(POCKET3D_TESTS OFF CACHE BOOL "")
set(POCKET3D_TOOLS OFF CACHE BOOL "")
set(POCKET3D_BENCH OFF CACHE BOOL "")
set(POCKET3D_APP ON CACHE BOOL "")
