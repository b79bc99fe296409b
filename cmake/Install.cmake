# The installed layout, one home for it (cmake --install and the Debian
# package of scripts/package are made from the same rules):
#   bin/Talmik7                    the program
#   lib/talmik7/                   its libraries and loadable modules, found
#                                  through the program's run path
#   share/talmik7/                 the read-only files shipped with it
#   share/applications, share/icons, share/mime
#                                  desktop entry, icon and run-file types
# The user's own files live under the XDG folders (platform/Paths.h). The
# program finds lib/ and share/ from its own folder (platform/ProgramFolder.h
# is handed the relative paths below), so the prefix can be anything.
set(TALMIK7_INSTALL_BINDIR bin)
set(TALMIK7_INSTALL_LIBDIR lib/talmik7)
set(TALMIK7_INSTALL_DATADIR share/talmik7)
file(RELATIVE_PATH TALMIK7_LIBDIR_FROM_BIN /prefix/${TALMIK7_INSTALL_BINDIR} /prefix/${TALMIK7_INSTALL_LIBDIR})
file(RELATIVE_PATH TALMIK7_DATADIR_FROM_BIN /prefix/${TALMIK7_INSTALL_BINDIR} /prefix/${TALMIK7_INSTALL_DATADIR})

# A shared library of the program: installed into lib/talmik7, where it finds
# its siblings beside itself.
function(talmik7_install_library target)
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${target} LIBRARY DESTINATION ${TALMIK7_INSTALL_LIBDIR} NAMELINK_SKIP)
endfunction()

# The program: installed into bin/, finding its libraries in lib/talmik7. In
# the build tree it finds them beside itself; installing rewrites the run path.
function(talmik7_install_program target)
  set_target_properties(${target} PROPERTIES
    BUILD_WITH_INSTALL_RPATH OFF
    BUILD_RPATH "$ORIGIN"
    INSTALL_RPATH "$ORIGIN/${TALMIK7_LIBDIR_FROM_BIN}")
  install(TARGETS ${target} RUNTIME DESTINATION ${TALMIK7_INSTALL_BINDIR})
endfunction()

# Files the build puts into build/bin (`path` relative to it) that are shipped
# read-only: installed under share/talmik7 in the same place.
function(talmik7_install_shipped path)
  get_filename_component(folder "${path}" DIRECTORY)
  install(FILES "${TALMIK7_BIN_DIR}/${path}" DESTINATION "${TALMIK7_INSTALL_DATADIR}/${folder}")
endfunction()
