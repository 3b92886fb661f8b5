# Compiler settings shared by every target of the project:
# strict warnings for our code, sanitizer and fuzzer instrumentation.

# Files per unity batch; 0 puts a whole target in one batch, which shows every
# clash of file-scope names at once.
set(STATION_UNITY_BATCH 16 CACHE STRING "Source files per unity batch")

# station_target(<target>): our own code gets the strict warning set, and
# compiles in unity batches: each batch parses the shared headers (the
# standard library, GoogleTest, Qt) once instead of once per file. Names at
# file scope, anonymous namespaces included, must therefore be unique within
# a target.
function(station_target target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${STATION_UNITY_BATCH})
endfunction()

if(SANITIZE OR FUZZ)
  set(_san_flags -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${_san_flags})
  add_link_options(${_san_flags})
endif()

# STATION_ASSERT (rtl/station_assert.h) checks in Debug and sanitizer builds,
# whatever NDEBUG says; release builds leave it a no-op.
if(SANITIZE)
  add_compile_definitions(STATION_ASSERTS=1)
else()
  add_compile_definitions($<$<CONFIG:Debug>:STATION_ASSERTS=1>)
endif()

if(FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "-DFUZZ=ON needs clang (CMAKE_CXX_COMPILER=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# station_library(<target> [libraries...]): a static library of every .cpp in
# the current folder and its subfolders by concern, linked PUBLIC to the given
# libraries. A subfolder with a CMakeLists.txt of its own is a target of its
# own and stays out. No target is made while the folder holds no source yet.
function(station_library target)
  station_sources(sources)
  if(NOT sources)
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARGN})
  station_target(${target})
  if(FUZZ)
    # The fuzz build makes only the fuzz targets and what they link.
    set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endfunction()

# station_sources(<variable>): the .cpp files of the current folder and its
# subfolders, without the subfolders that are targets of their own.
function(station_sources variable)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB_RECURSE lists ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(list ${lists})
    get_filename_component(dir ${list} DIRECTORY)
    list(FILTER sources EXCLUDE REGEX "^${dir}/")
  endforeach()
  set(${variable} ${sources} PARENT_SCOPE)
endfunction()
