# sphyr_add_component(<target> [LINKS <targets>...])
# One static library from the C and C++ sources of the calling folder. The
# sources are found by glob so that adding a file needs no CMake edit.
# A folder without sources yet gives an interface library.
function(sphyr_add_component target)
  cmake_parse_arguments(arg "" "" "LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC sphyr_headers ${arg_LINKS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE sphyr_headers ${arg_LINKS})
  endif()
endfunction()

# sphyr_add_test_suite(<name> LINKS <targets>...)
# One GoogleTest program from the .cpp files of the calling test folder.
function(sphyr_add_test_suite name)
  cmake_parse_arguments(arg "" "" "LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE sphyr_test_support ${arg_LINKS} GTest::gtest GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       PROPERTIES ENVIRONMENT "SPHYR_TESTDATA_DIR=${SPHYR_TESTDATA_DIR}")
endfunction()
