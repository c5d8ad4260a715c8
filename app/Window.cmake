# The Qt window, the about box, the chart and the program itself.
find_package(Qt6 REQUIRED COMPONENTS Widgets PrintSupport Test)

add_library(s32_window STATIC MainUnit.cpp AboutUnit.cpp BenchmarkChartUnit.cpp PrintedPages.cpp ReportColumns.cpp
                             StrToInt32.qrc)
set_target_properties(s32_window PROPERTIES AUTOMOC ON AUTORCC ON)
target_link_libraries(s32_window PUBLIC s32_shell Qt6::Widgets Qt6::PrintSupport)

add_executable(StrToInt32 main.cpp)
target_link_libraries(StrToInt32 PRIVATE s32_window s32_startup)
if(TARGET s32_version_note)
  target_link_libraries(StrToInt32 PRIVATE s32_version_note)
endif()
install(TARGETS StrToInt32 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
