# Build for the handheld itself with an Open2x-style arm-linux cross toolchain that carries its own SDL 1.2.
#   cmake -S . -B build-console -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/open2x-console.cmake \
#         -DCONSOLE_TOOLCHAIN_PREFIX=/opt/open2x/gcc-4.1.1-glibc-2.3.6/bin/arm-open2x-linux-
# The prefix is the compilers' path up to "gcc"/"g++". Headers and libraries (SDL among them) are looked up in
# the toolchain's own tree: <base>/, <base>/<target>/ and <base>/<target>/sys-root/ (base = the folder above
# bin/), plus CONSOLE_SYSROOT when given. Builds the console variant (joystick required, hand-over to the
# menu); the tests, the snapshot tool and the benchmarks stay off, since nothing here can run them.
if(NOT CONSOLE_TOOLCHAIN_PREFIX AND DEFINED ENV{CONSOLE_TOOLCHAIN_PREFIX})
    set(CONSOLE_TOOLCHAIN_PREFIX "$ENV{CONSOLE_TOOLCHAIN_PREFIX}")
endif()
if(NOT CONSOLE_TOOLCHAIN_PREFIX)
    message(FATAL_ERROR "give -DCONSOLE_TOOLCHAIN_PREFIX=/path/to/bin/arm-...-linux- (the compilers' prefix)")
endif()
set(CONSOLE_TOOLCHAIN_PREFIX "${CONSOLE_TOOLCHAIN_PREFIX}" CACHE STRING "Cross compilers' path prefix")
set(CONSOLE_SYSROOT "${CONSOLE_SYSROOT}" CACHE PATH "Extra root with the device's headers and libraries")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CONSOLE_TOOLCHAIN_PREFIX CONSOLE_SYSROOT)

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
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The toolchain's sdl-config, if any, tells FindSDL where SDL lives.
if(NOT DEFINED ENV{SDLDIR} AND EXISTS "${bin_dir}/sdl-config")
    execute_process(COMMAND "${bin_dir}/sdl-config" --prefix OUTPUT_VARIABLE sdl_prefix
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(sdl_prefix)
        list(APPEND CMAKE_FIND_ROOT_PATH ${sdl_prefix})
    endif()
endif()

# The device's ARM920T core: ARMv4T, ARM state, no floating-point hardware.
set(CMAKE_C_FLAGS_INIT "-march=armv4t -mtune=arm920t -marm -mfloat-abi=soft")
set(CMAKE_CXX_FLAGS_INIT "-march=armv4t -mtune=arm920t -marm -mfloat-abi=soft")
# One file to copy to the SD card: our code and the C++ runtime linked in, SDL and libc from the device.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libstdc++ -static-libgcc")

set(POCKET3D_CONSOLE ON CACHE BOOL "")
set(POCKET3D_TESTS OFF CACHE BOOL "")
set(POCKET3D_TOOLS OFF CACHE BOOL "")
set(POCKET3D_BENCH OFF CACHE BOOL "")
set(POCKET3D_APP ON CACHE BOOL "")
