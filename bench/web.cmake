# HttpRequest on loopback: 200 pages one after the other beside one curl
# process (run "web_bench speed"), and peak memory for a 10 MiB body ("web_bench
# memory"). Whole-process figures; no Google Benchmark loop.
find_package(Threads REQUIRED)
add_executable(web_bench ${CMAKE_CURRENT_LIST_DIR}/web/web_bench.cpp)
target_link_libraries(web_bench PRIVATE web Threads::Threads)
