# Cross build for an ARMv4T core without floating-point hardware, with Debian's armel (soft-float EABI) compiler.
# The libraries we link (SDL 1.2, libpng, zlib, GoogleTest) come from armel packages unpacked into a sysroot
# folder, by default build-arm-sysroot/ beside the sources (scripts/arm/build.sh prepares it).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(triplet arm-linux-gnueabi)
set(CMAKE_C_COMPILER ${triplet}-gcc)
set(CMAKE_CXX_COMPILER ${triplet}-g++)

if(NOT POCKET3D_ARM_SYSROOT)
    get_filename_component(POCKET3D_ARM_SYSROOT "${CMAKE_CURRENT_LIST_DIR}/../../build-arm-sysroot" ABSOLUTE)
endif()
set(POCKET3D_ARM_SYSROOT "${POCKET3D_ARM_SYSROOT}" CACHE PATH "Unpacked armel packages to link against")
# try_compile projects see the sysroot too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES POCKET3D_ARM_SYSROOT)
set(sysroot ${POCKET3D_ARM_SYSROOT})

# Our code targets the oldest core of the family: ARM state only, every float operation a library call.
# Position-dependent, as the console's GCC 4.x toolchains build (Debian's GCC makes PIE by default, which reaches
# every global through the GOT: extra loads in every loop).
set(arm_flags "-march=armv4t -marm -mfloat-abi=soft -fno-pie")
set(CMAKE_C_FLAGS_INIT "${arm_flags}")
set(CMAKE_CXX_FLAGS_INIT "${arm_flags}")
# The .S files name no CPU of their own (GNU as 2.16 knows no .arch): the flags set it for the assembler too.
set(CMAKE_ASM_FLAGS_INIT "${arm_flags}")

# The sysroot's libraries need their own dependencies found at link time, libpulse's private one included.
set(lib_dirs ${sysroot}/usr/lib/${triplet} ${sysroot}/lib/${triplet} ${sysroot}/usr/lib/${triplet}/pulseaudio)
string(REPLACE ";" ":" rpath_link "${lib_dirs}")
set(arm_link "-no-pie -L${sysroot}/usr/lib/${triplet} -Wl,-rpath-link,${rpath_link}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${arm_link}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${arm_link}")

# ARMv4T has no atomic instructions: 64-bit (and any lock-free-less) atomics are library calls.
set(CMAKE_CXX_STANDARD_LIBRARIES "-latomic" CACHE STRING "")

# Headers and libraries only from the compiler's own tree and the sysroot; programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${triplet} ${sysroot})
set(CMAKE_LIBRARY_ARCHITECTURE ${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Built programs run under qemu's ARMv5TE model without an FPU (GoogleTest's test discovery needs this);
# a stray VFP instruction dies there with SIGILL.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm;-cpu;arm946;-L;${sysroot})
