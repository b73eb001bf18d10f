# Text core: searching, replacing and splitting over a 4 MiB page beside
# memmem / std::string_view::find on the same data.
add_executable(text_bench ${CMAKE_CURRENT_LIST_DIR}/text/text_bench.cpp)
target_link_libraries(text_bench PRIVATE text benchmark::benchmark)
