# The random generator, the benchmark data sets, the timed sub-benchmarks and the report lines.
add_library(s32_benchmark STATIC BenchmarkData.cpp SubBench.cpp BenchmarkLine.cpp)
target_link_libraries(s32_benchmark PUBLIC s32_registry)
