# RegexObject: the charset search over a 1024-byte page head (compare with
# bench/regex/charset_search.js, the same search in Node.js's RegExp).
add_executable(regex_bench ${CMAKE_CURRENT_LIST_DIR}/regex/regex_bench.cpp)
target_link_libraries(regex_bench PRIVATE regex benchmark::benchmark)
target_compile_definitions(regex_bench
                           PRIVATE TIEBA_BENCH_HEAD="${CMAKE_CURRENT_LIST_DIR}/regex/head.html")
