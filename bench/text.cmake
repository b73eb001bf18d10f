# Text core: searching, replacing and splitting over a 4 MiB page beside
# memmem / std::string_view::find on the same data.
add_executable(text_bench ${CMAKE_CURRENT_LIST_DIR}/text/text_bench.cpp)
target_link_libraries(text_bench PRIVATE text benchmark::benchmark)
# CharsetToAnsi over whole UTF-8 and GBK thread pages (300 and 600 KB; Chinese
# posts, markup-heavy, pinyin with combining tone marks) beside the plain ICU
# conversion of the same bytes.
find_package(ICU REQUIRED COMPONENTS uc)
add_executable(codepage_bench ${CMAKE_CURRENT_LIST_DIR}/text/codepage_bench.cpp)
target_link_libraries(codepage_bench PRIVATE text ICU::uc benchmark::benchmark)
