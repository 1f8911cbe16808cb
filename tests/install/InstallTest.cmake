# cmake -DBUILD_DIR=... -DWORK_DIR=... (see CMakeLists.txt) -P InstallTest.cmake
# Fails with the step that went wrong and its output.

# run(<step> <command>...): runs the command and fails the test when it fails;
# its standard output is left in step_output.
function(run step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${step} failed (${status}):\n${out}\n${err}")
  endif()
  set(step_output "${out}" PARENT_SCOPE)
endfunction()

# expect_output(<text> <failure>): the last step's output holds the text.
function(expect_output text failure)
  string(FIND "${step_output}" "${text}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "${failure}:\n${step_output}")
  endif()
endfunction()

# expect_files(<present> <file>...): each file exists, or none does.
function(expect_files present)
  foreach(file IN LISTS ARGN)
    if(present AND NOT EXISTS "${file}")
      message(FATAL_ERROR "missing from the install: ${file}")
    elseif(NOT present AND EXISTS "${file}")
      message(FATAL_ERROR "installed, but should not be: ${file}")
    endif()
  endforeach()
endfunction()

# Only what the prefix itself holds may be found.
unset(ENV{LD_LIBRARY_PATH})
unset(ENV{CMAKE_PREFIX_PATH})
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(installed "${WORK_DIR}/installed")
set(moved "${WORK_DIR}/moved")

run("installing" ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${installed}")
# A runtime package holds the versioned library, the plug-in and the tool; the
# namelink goes with the headers and the package files.
set(runtime "${WORK_DIR}/runtime")
run("installing the runtime" ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${runtime}" --component Runtime)
expect_files(TRUE "${runtime}/${LIBDIR}/libsphyr_storage.so.1" "${runtime}/${PLUGINDIR}/libsphyr_storage_adm_bwf.so"
             "${runtime}/${BINDIR}/sphyr-adm-bwf")
expect_files(FALSE "${runtime}/${LIBDIR}/libsphyr_storage.so" "${runtime}/${INCLUDEDIR}")
expect_files(TRUE "${installed}/${LIBDIR}/libsphyr_storage.so" "${installed}/${INCLUDEDIR}/sphyr_storage/Host.h"
             "${installed}/${DOCDIR}/README.md" "${installed}/${DOCDIR}/DESIGN.md")

# Everything below works from the moved prefix alone.
file(RENAME "${installed}" "${moved}")

set(demo "${WORK_DIR}/demo.wav")
set(objects 2)
set(frames 48000)
run("the moved tool's demo" "${moved}/${BINDIR}/sphyr-adm-bwf" demo "${demo}" --seconds 1 --objects ${objects})

if(LDD)
  # Loaded by a program that does not link the host library, the plug-in finds
  # the host library from its own folder.
  set(plugin "${moved}/${PLUGINDIR}/libsphyr_storage_adm_bwf.so")
  run("listing the plug-in's libraries" "${LDD}" "${plugin}")
  expect_output("libsphyr_storage.so.1 => ${moved}/" "the plug-in does not find the moved host library")
endif()

set(host_build "${WORK_DIR}/host_build")
run("configuring the host program" ${CMAKE_COMMAND} -S "${HOST_SOURCE_DIR}" -B "${host_build}" -G "${GENERATOR}"
    "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}" "-DCMAKE_PREFIX_PATH=${moved}"
    "-DCMAKE_CXX_FLAGS=${OUTSIDE_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${OUTSIDE_FLAGS}"
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
run("building the host program" ${CMAKE_COMMAND} --build "${host_build}")
run("running the host program" "${host_build}/host_program" "${demo}" ${objects} ${frames})
expect_output(" through ${moved}/" "the host program did not load the moved plug-in")

if(NOT PKG_CONFIG)
  message(STATUS "pkg-config is not installed: the pkg-config file is not tried")
  return()
endif()
set(ENV{PKG_CONFIG_PATH} "${moved}/${LIBDIR}/pkgconfig")
run("pkg-config" "${PKG_CONFIG}" --cflags --libs sphyr_storage)
separate_arguments(flags UNIX_COMMAND "${step_output}")
run("pkg-config" "${PKG_CONFIG}" --variable=libdir sphyr_storage)
string(STRIP "${step_output}" libdir)
run("pkg-config" "${PKG_CONFIG}" --variable=plugindir sphyr_storage)
string(STRIP "${step_output}" plugindir)
separate_arguments(outside_flags UNIX_COMMAND "${OUTSIDE_FLAGS}")
set(pc_program "${WORK_DIR}/host_program_pc")
run("building the host program with pkg-config" "${CXX_COMPILER}" ${outside_flags} "-DPLUGIN_DIR=\"${plugindir}\""
    "${HOST_SOURCE_DIR}/main.cpp" ${flags} "-Wl,-rpath,${libdir}" -o "${pc_program}")
run("running the host program built with pkg-config" "${pc_program}" "${demo}" ${objects} ${frames})
expect_output(" through ${moved}/" "the host program built with pkg-config did not load the moved plug-in")
