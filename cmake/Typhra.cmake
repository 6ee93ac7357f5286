# Shared build helpers.

# Our own code builds with every warning as an error.
function(typhra_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  # clang (the fuzzing configuration) has a set of its own: it reports the host-side fields
  # some engine objects keep only to mirror their layout, and libstdc++ 12's own use of
  # std::get_temporary_buffer, deprecated in C++20.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${target} PRIVATE -Wno-unused-private-field -Wno-deprecated-declarations)
  endif()
  # g++ 12 reports false overlaps, overruns and uninitialised reads inside libstdc++ once
  # inlined (strings, vector fills, std::function in std::regex, shared_ptr control
  # blocks); the sanitizer build checks the real thing.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict -Wno-stringop-overflow -Wno-stringop-overread
                                             -Wno-array-bounds -Wno-maybe-uninitialized -Wno-free-nonheap-object)
  endif()
endfunction()

# typhra_test(name SOURCES... LIBS...): a GoogleTest program registered with ctest.
function(typhra_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  typhra_warnings(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()

# Add every listed sub-folder that has a CMakeLists.txt.
macro(typhra_subdirs)
  foreach(dir ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endmacro()

# typhra_version_resource(target): the build's version as the target's version resource,
# read back through the platform's version functions (the settings program's version box,
# the log's program lines).
function(typhra_version_resource target)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/platform/version/version_resource.cpp)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/platform/include ${PROJECT_BINARY_DIR}/generated)
endfunction()
