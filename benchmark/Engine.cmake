# The timed sub-benchmarks and the report lines.
add_library(s32_benchmark STATIC SubBench.cpp BenchmarkLine.cpp ReportLineFields.cpp PredictorScrub.cpp)
target_link_libraries(s32_benchmark PUBLIC s32_data s32_registry)

# What the front ends call: both benchmark modes, the check before timing, the noise verdict.
add_library(s32_benchmark_engine STATIC BenchmarkEngine.cpp BenchmarkCheck.cpp
                                        BenchmarkStatistics.cpp NoiseVerdict.cpp ProcessorPin.cpp)
target_link_libraries(s32_benchmark_engine PUBLIC s32_benchmark s32_validation)
