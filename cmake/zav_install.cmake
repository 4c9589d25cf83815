# What `cmake --install` puts where, under the prefix:
#   bin/              the tester, zav-test-source and zav-protect
#   lib/              the shared libraries
#   lib/pkgconfig/    one <library>.pc per shared library
#   include/zav/      the public headers, at the paths they include each other by
# Installed programs and libraries find the tree's libraries through their run
# path ($ORIGIN), so nothing needs LD_LIBRARY_PATH; the pkg-config files locate
# the prefix from their own folder, so the tree may be moved as a whole.

set(ZAV_INSTALL_INCLUDE_DIR include/zav)

# `cmake --install` copies what the build made and builds nothing: a build
# of only some targets (scripts/run.sh builds the demo's two programs) would
# leave a prefix half filled and fail on the first file it lacks. So the
# first install step checks that every program and library to be installed
# has been built, and stops before anything is copied, naming what is
# missing and the target that builds all of it: `deliverables`.
# zav_install_check() is called before any install rule of the tree;
# zav_install_finish() after the last one.
function(zav_install_check)
  set(list ${CMAKE_BINARY_DIR}/zav_installed_files.txt)
  install(CODE "
    file(STRINGS \"${list}\" zav_installed)
    set(zav_missing)
    foreach(zav_file IN LISTS zav_installed)
      if(NOT EXISTS \"\${zav_file}\")
        string(APPEND zav_missing \"\n  \${zav_file}\")
      endif()
    endforeach()
    if(zav_missing)
      message(FATAL_ERROR \"Not built yet, so nothing was installed:\${zav_missing}\n\"
        \"Build every installed program and library first: bash scripts/build.sh release deliverables \"
        \"(for the default build folder), or cmake --build ${CMAKE_BINARY_DIR} --target deliverables\")
    endif()")
endfunction()

function(zav_install_finish)
  get_property(targets GLOBAL PROPERTY ZAV_INSTALLED_TARGETS)
  set(content)
  foreach(target IN LISTS targets)
    string(APPEND content "$<TARGET_FILE:${target}>\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/zav_installed_files.txt CONTENT "${content}")
  add_custom_target(deliverables)
  if(targets)
    add_dependencies(deliverables ${targets})
  endif()
endfunction()

# zav_install_program(<target>)
function(zav_install_program target)
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/../lib")
  install(TARGETS ${target} RUNTIME DESTINATION bin)
  set_property(GLOBAL APPEND PROPERTY ZAV_INSTALLED_TARGETS ${target})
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
  set_property(GLOBAL APPEND PROPERTY ZAV_INSTALLED_TARGETS ${target})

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
