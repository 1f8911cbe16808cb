# Where an installation puts each part, relative to the prefix. The installed
# files find each other by the paths between these folders, never by the
# prefix, so that a prefix can be moved as a whole.
include(GNUInstallDirs)

# The plug-ins that hosts load at run time, apart from the libraries they link.
set(SPHYR_INSTALL_PLUGINDIR "${CMAKE_INSTALL_LIBDIR}/sphyr_storage/plugins")
set(SPHYR_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/SphyrStorage")
set(SPHYR_INSTALL_PKGCONFIGDIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig")

# sphyr_install_relative_path(<variable> <from> <to>)
# The path from one install folder to another, both relative to the prefix;
# "." when they are the same folder.
function(sphyr_install_relative_path variable from to)
  foreach(folder IN ITEMS "${from}" "${to}")
    if(IS_ABSOLUTE "${folder}")
      message(FATAL_ERROR "Install folder ${folder} must be relative to the prefix: "
                          "the installed files find each other relative to themselves")
    endif()
  endforeach()
  file(RELATIVE_PATH path "/prefix/${from}" "/prefix/${to}")
  string(REGEX REPLACE "/$" "" path "${path}")
  if(path STREQUAL "")
    set(path ".")
  endif()
  set(${variable} "${path}" PARENT_SCOPE)
endfunction()
