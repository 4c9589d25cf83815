# What `cmake --install` puts where, under the prefix:
#   bin/              the tester, zav-test-source and zav-protect
#   lib/              the shared libraries
#   lib/pkgconfig/    one <library>.pc per shared library
#   include/zav/      the public headers, at the paths they include each other by
# Installed programs and libraries find the tree's libraries through their run
# path ($ORIGIN), so nothing needs LD_LIBRARY_PATH; the pkg-config files locate
# the prefix from their own folder, so the tree may be moved as a whole.

set(ZAV_INSTALL_INCLUDE_DIR include/zav)

# zav_install_program(<target>)
function(zav_install_program target)
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/../lib")
  install(TARGETS ${target} RUNTIME DESTINATION bin)
endfunction()

# The headers named and every header of the tree they include in turn, as
# paths from the source root. Quoted includes are the tree's own; angle
# brackets are the system's and the dependencies'.
function(zav_header_closure out)
  set(pending ${ARGN})
  set(seen)
  while(pending)
    list(POP_FRONT pending header)
    if(header IN_LIST seen)
      continue()
    endif()
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${header})
      message(FATAL_ERROR "public header ${header} is not in the tree")
    endif()
    list(APPEND seen ${header})
    file(STRINGS ${PROJECT_SOURCE_DIR}/${header} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")
      list(APPEND pending ${included})
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# zav_install_library(<target> DESCRIPTION <text> HEADERS <headers...> [ANY_STANDARD]
#                     [REQUIRES <modules...>] [REQUIRES_PRIVATE <modules...>])
# Installs the shared library, the headers a user includes (paths from the
# source root; include/ is left off their installed path) with every header
# they include, and <target>.pc. REQUIRES names the pkg-config modules whose
# headers the installed headers include; REQUIRES_PRIVATE those the library
# links without showing them. The headers are C++20, and the pkg-config file
# says so, unless ANY_STANDARD says that they compile as any C or C++ of their
# language (the receive and find libraries' flat interfaces).
function(zav_install_library target)
  cmake_parse_arguments(L "ANY_STANDARD" "DESCRIPTION" "HEADERS;REQUIRES;REQUIRES_PRIVATE" ${ARGN})
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${target} LIBRARY DESTINATION lib)

  zav_header_closure(headers ${L_HEADERS})
  foreach(header IN LISTS headers)
    string(REGEX REPLACE "^include/" "" installed "${header}")
    get_filename_component(folder "${installed}" DIRECTORY)
    install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${ZAV_INSTALL_INCLUDE_DIR}/${folder})
  endforeach()

  string(REPLACE ";" " " requires "${L_REQUIRES}")
  string(REPLACE ";" " " requires_private "${L_REQUIRES_PRIVATE}")
  set(cflags "-I\${includedir}")
  if(NOT L_ANY_STANDARD)
    list(APPEND cflags -std=c++20)
  endif()
  string(REPLACE ";" " " cflags "${cflags}")
  set(pc ${CMAKE_BINARY_DIR}/pkgconfig/${target}.pc)
  file(CONFIGURE OUTPUT ${pc} @ONLY CONTENT [=[
prefix=${pcfiledir}/../..
libdir=${prefix}/lib
includedir=${prefix}/@ZAV_INSTALL_INCLUDE_DIR@

Name: @target@
Description: @L_DESCRIPTION@
Version: @PROJECT_VERSION@
Requires: @requires@
Requires.private: @requires_private@
Cflags: @cflags@
Libs: -L${libdir} -l@target@
]=])
  install(FILES ${pc} DESTINATION lib/pkgconfig)
endfunction()
