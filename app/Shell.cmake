# The window's state and commands, free of any widget toolkit: report analysis, settings,
# command line, the validation and benchmark commands with their worker threads, and the chart's data.
add_library(s32_shell STATIC
  MainFormController.cpp
  Settings.cpp
  CommandLine.cpp
  UserInterfaceTasks.cpp
  BenchmarkChart.cpp
  ReportAnalysis.cpp
  ValidationCommands.cpp
  BenchmarkCommands.cpp
  RunResultsCsv.cpp)
target_link_libraries(s32_shell PUBLIC s32_supervision s32_progress s32_validation
                                       s32_benchmark_engine s32_engine_results s32_sysinfo
                                       s32_registry s32_contract s32_startup s32_run_logs)
