# Compiler settings shared by every target of the project:
# strict warnings for our code, sanitizer and fuzzer instrumentation.

# station_target(<target>): our own code gets the strict warning set.
function(station_target target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
endfunction()

if(SANITIZE OR FUZZ)
  set(_san_flags -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${_san_flags})
  add_link_options(${_san_flags})
endif()

if(FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "-DFUZZ=ON needs clang (CMAKE_CXX_COMPILER=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
