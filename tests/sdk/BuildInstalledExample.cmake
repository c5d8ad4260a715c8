# Installs the candidate kit (component sdk) of PROJECT_BUILD into PREFIX, then builds the
# installed C example against it as a user would, finding the package through CMAKE_PREFIX_PATH.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${PROJECT_BUILD} --prefix ${PREFIX}
                        --component sdk
                COMMAND_ERROR_IS_FATAL ANY)
foreach(file include/strtoint32/candidate.h include/strtoint32/candidate-asm.h
             lib/cmake/StrToInt32/StrToInt32Config.cmake)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "${file} is not installed")
  endif()
endforeach()
set(example ${PREFIX}/share/doc/strtoint32/examples/c-candidate)
execute_process(COMMAND ${CMAKE_COMMAND} -S ${example} -B ${PREFIX}/build -G Ninja
                        -DCMAKE_PREFIX_PATH=${PREFIX} -DCMAKE_C_COMPILER=${C_COMPILER}
                        -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${PREFIX}/build COMMAND_ERROR_IS_FATAL ANY)
if(NOT EXISTS ${PREFIX}/build/libme_pas_1.so)
  message(FATAL_ERROR "the installed example built no libme_pas_1.so")
endif()
