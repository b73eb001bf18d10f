# 64-bit Windows (the build the tests run on, under Wine). Use with
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DTIEBA_WINDOWS_PREFIX=...
set(TIEBA_MINGW_TRIPLE x86_64-w64-mingw32)
set(TIEBA_MINGW_PROCESSOR AMD64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
