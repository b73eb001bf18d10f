# 32-bit Windows (the release build). Use with
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake -DTIEBA_WINDOWS_PREFIX=...
set(TIEBA_MINGW_TRIPLE i686-w64-mingw32)
set(TIEBA_MINGW_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
