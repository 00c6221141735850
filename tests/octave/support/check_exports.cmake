# Checks each built host module: it defines exactly one dynamic symbol,
# mexFunction, and it depends on no library of this project and calls no
# operation that loads code or starts a process.
#   cmake -DNM=<nm> -DREADELF=<readelf> -DMODULES=<a.mex;b.mex> -P check_exports.cmake

# Imports that would load code or start a process.
set(forbidden_imports dlopen dlmopen dlsym dlvsym system popen fork vfork execl execle execlp execv execve execvp
    execvpe posix_spawn posix_spawnp)
# Shared libraries a module may need: the host, the C and C++ runtimes and the
# math library (threads come from the C++ library, not an OpenMP runtime).
set(allowed_needed_pattern "^(libc|libm|libstdc\\+\\+|libgcc_s|libpthread|liboctinterp|liboctave|libmx|libmex|ld-linux[-a-z0-9_]*)\\.so")

set(failures 0)
foreach(module ${MODULES})
  if(NOT EXISTS ${module})
    message(SEND_ERROR "${module}: not built")
    math(EXPR failures "${failures} + 1")
    continue()
  endif()

  execute_process(COMMAND ${NM} -D --defined-only ${module} OUTPUT_VARIABLE defined RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(SEND_ERROR "${module}: nm failed")
    math(EXPR failures "${failures} + 1")
    continue()
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${defined}")
  set(names)
  foreach(line ${lines})
    string(REGEX REPLACE "^.* ([^ ]+)$" "\\1" name "${line}")
    list(APPEND names ${name})
  endforeach()
  if(NOT names STREQUAL "mexFunction")
    message(SEND_ERROR "${module}: defines [${names}]; only mexFunction may be exported")
    math(EXPR failures "${failures} + 1")
  endif()

  execute_process(COMMAND ${NM} -D --undefined-only ${module} OUTPUT_VARIABLE undefined)
  foreach(import ${forbidden_imports})
    if(undefined MATCHES "(^|[ \n])${import}(@[^\n]*)?(\n|$)")
      message(SEND_ERROR "${module}: imports ${import}")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()

  execute_process(COMMAND ${READELF} -d ${module} OUTPUT_VARIABLE dynamic)
  string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed "${dynamic}")
  set(needed_names)
  foreach(entry ${needed})
    string(REGEX REPLACE "Shared library: \\[([^]]+)\\]" "\\1" library "${entry}")
    list(APPEND needed_names ${library})
    if(NOT library MATCHES "${allowed_needed_pattern}")
      message(SEND_ERROR "${module}: needs ${library}, which is neither the host nor a runtime library")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
  message(STATUS "${module}: exports [${names}], needs [${needed_names}]")
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} problem(s) found")
endif()
