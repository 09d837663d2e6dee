# Runs while installing: fills in the files that name installed paths and installs them.
#
# CMAKE_INSTALL_PREFIX here is the prefix of this very install (--prefix, or /usr under
# CPack), and file(INSTALL) adds DESTDIR itself, so a staged install gets the final paths.

foreach(dir BINDIR LIBEXECDIR DATADIR MANDIR)
  string(TOLOWER "${dir}" var)
  if(IS_ABSOLUTE "${TESMIRA_${dir}}")
    set(${var} "${TESMIRA_${dir}}")
  else()
    set(${var} "${CMAKE_INSTALL_PREFIX}/${TESMIRA_${dir}}")
  endif()
endforeach()
set(TESMIRA_BINDIR "${bindir}")
set(TESMIRA_TEXTS_DIR "${datadir}/tesmira/texts")
set(TESMIRA_MENU_LAUNCHER "${libexecdir}/tesmira/tesmira-menu")

# One staging folder per destination: a package build and a test install may run at once.
string(MD5 key "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}")
set(stage "${TESMIRA_STAGE_DIR}/${key}")
file(REMOVE_RECURSE "${stage}")

configure_file("${TESMIRA_PACKAGING_DIR}/tesmira-menu.in" "${stage}/tesmira-menu" @ONLY)
file(INSTALL DESTINATION "${libexecdir}/tesmira" TYPE PROGRAM FILES "${stage}/tesmira-menu")

configure_file("${TESMIRA_PACKAGING_DIR}/${TESMIRA_APP_ID}.desktop.in"
               "${stage}/${TESMIRA_APP_ID}.desktop" @ONLY)
file(INSTALL DESTINATION "${datadir}/applications" TYPE FILE
     FILES "${stage}/${TESMIRA_APP_ID}.desktop")

# Compressed as Debian wants them; -n leaves out the name and time, so the same sources give
# the same package.
function(tesmira_install_gzipped template name destination)
  configure_file("${template}" "${stage}/${name}" @ONLY)
  execute_process(COMMAND gzip -9nf "${stage}/${name}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip failed on ${name}")
  endif()
  file(INSTALL DESTINATION "${destination}" TYPE FILE FILES "${stage}/${name}.gz")
endfunction()

foreach(page tesmira.1 tesmira-calc.1)
  tesmira_install_gzipped("${TESMIRA_PACKAGING_DIR}/man/${page}.in" ${page} "${mandir}/man1")
endforeach()
tesmira_install_gzipped("${TESMIRA_PACKAGING_DIR}/debian/changelog.in" changelog
                        "${datadir}/doc/tesmira")
