# sphyr_add_component(<target> [LINKS <targets>...])
# One static library from the C and C++ sources of the calling folder. The
# sources are found by glob so that adding a file needs no CMake edit.
# The folder shows a face: the headers other folders may include stand under
# its include/<folder>/, on the PUBLIC path, and are included as
# "<folder>/Name.h" everywhere; the folder itself is on the PRIVATE path, so
# its own sources include its other headers by their plain name and a reach
# past a face from another folder does not compile. A folder without sources
# yet gives an interface library of its face.
function(sphyr_add_component target)
  cmake_parse_arguments(arg "" "" "LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  set(face "")
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include)
    set(face ${CMAKE_CURRENT_SOURCE_DIR}/include)
  endif()
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    if(face)
      target_include_directories(${target} PUBLIC ${face})
    endif()
    target_link_libraries(${target} PUBLIC sphyr_headers ${arg_LINKS})
  else()
    add_library(${target} INTERFACE)
    if(face)
      target_include_directories(${target} INTERFACE ${face})
    endif()
    target_link_libraries(${target} INTERFACE sphyr_headers ${arg_LINKS})
  endif()
endfunction()

# sphyr_add_test_suite(<name> LINKS <targets>...)
# One GoogleTest program from the .cpp files of the calling test folder. The
# tests are white-box: besides the faces of what they link they see the
# repository root, so they include a folder's private headers as
# "<folder>/Name.h".
function(sphyr_add_test_suite name)
  cmake_parse_arguments(arg "" "" "LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE sphyr_test_support ${arg_LINKS} GTest::gtest GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       PROPERTIES ENVIRONMENT "SPHYR_TESTDATA_DIR=${SPHYR_TESTDATA_DIR}")
endfunction()
