# Configures and builds one example as a user would: its own project, finding the package StrToInt32
# in the build tree. -DSOURCE, -DBUILD, -DPACKAGE, -DC_COMPILER, -DCXX_COMPILER.
file(REMOVE_RECURSE ${BUILD})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BUILD} -G Ninja
                        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DStrToInt32_DIR=${PACKAGE}
                        -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} COMMAND_ERROR_IS_FATAL ANY)
