# Shared part of the Windows cross toolchains. The per-target files set
# TIEBA_MINGW_TRIPLE and TIEBA_MINGW_PROCESSOR, then include this one.
#
# Debian's posix threads variant of the compilers is used (std::thread and
# std::mutex work), and programs are linked statically so that they run
# without the compiler's DLLs next to them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${TIEBA_MINGW_PROCESSOR})

set(CMAKE_C_COMPILER ${TIEBA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TIEBA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TIEBA_MINGW_TRIPLE}-windres)

# Libraries built for this target (PCRE2, GoogleTest) live in one prefix per
# target; TIEBA_WINDOWS_PREFIX names it. Try-compile projects need it too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TIEBA_WINDOWS_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${TIEBA_MINGW_TRIPLE} ${TIEBA_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config must see the target's .pc files only, never the host's.
if(TIEBA_WINDOWS_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} "${TIEBA_WINDOWS_PREFIX}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
  set(ENV{PKG_CONFIG_PATH} "")
endif()

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

