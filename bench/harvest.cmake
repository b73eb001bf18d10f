# HarvestNames over generated thread pages (300 KB to 16 MiB, 30 and 3,000
# posters) beside one memmem scan of the same page for the left marker; the
# worst page under the body cap (64 MiB of distinct tags); the slowest pages
# still rewritten once per name; the cost per byte of a page that arrives in a
# fresh buffer, by page size, for the allocator setting (TIEBA_BENCH_MALLOC=keep
# calls KeepFreedMemoryForReuse first); and the rewriting loop it replaced.
# bench/harvest/worst_page.sh times the whole tieba-harvest on the worst pages.
add_executable(harvest_bench ${CMAKE_CURRENT_LIST_DIR}/harvest/harvest_bench.cpp)
target_link_libraries(harvest_bench PRIVATE harvest benchmark::benchmark)
