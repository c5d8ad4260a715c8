# The candidate kit: the public headers, the function that builds a candidate library, and the
# CMake package StrToInt32 that finds both, from the build tree and from an installation.
include(CMakePackageConfigHelpers)

add_library(s32_candidate_kit INTERFACE)
target_include_directories(s32_candidate_kit INTERFACE ${PROJECT_SOURCE_DIR}/include)
add_library(StrToInt32::candidate ALIAS s32_candidate_kit)
include(${CMAKE_CURRENT_LIST_DIR}/StrToInt32CandidateLibrary.cmake)

set(S32_PACKAGE_VERSION_FILE ${PROJECT_BINARY_DIR}/StrToInt32ConfigVersion.cmake)
write_basic_package_version_file(${S32_PACKAGE_VERSION_FILE}
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)

# From the build tree: find_package(StrToInt32 CONFIG) with StrToInt32_DIR or CMAKE_PREFIX_PATH
# set to the build folder.
set(S32_PACKAGE_INCLUDE_DIR ${PROJECT_SOURCE_DIR}/include)
configure_file(${CMAKE_CURRENT_LIST_DIR}/StrToInt32Config.cmake.in
               ${PROJECT_BINARY_DIR}/StrToInt32Config.cmake @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/StrToInt32CandidateLibrary.cmake
               ${PROJECT_BINARY_DIR}/StrToInt32CandidateLibrary.cmake COPYONLY)

# From an installation: the headers under include/, the package under lib/cmake/StrToInt32/,
# the examples with the documentation.
set(S32_PACKAGE_INCLUDE_DIR "\${CMAKE_CURRENT_LIST_DIR}/../../../include")
configure_file(${CMAKE_CURRENT_LIST_DIR}/StrToInt32Config.cmake.in
               ${PROJECT_BINARY_DIR}/install/StrToInt32Config.cmake @ONLY)
# The component "sdk" lets them be installed alone (cmake --install BUILD --component sdk).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/strtoint32 DESTINATION include COMPONENT sdk)
install(FILES ${PROJECT_BINARY_DIR}/install/StrToInt32Config.cmake ${S32_PACKAGE_VERSION_FILE}
              ${CMAKE_CURRENT_LIST_DIR}/StrToInt32CandidateLibrary.cmake
        DESTINATION lib/cmake/StrToInt32 COMPONENT sdk)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION share/doc/strtoint32/examples
        COMPONENT sdk)
