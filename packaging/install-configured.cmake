# Runs while installing: fills in the files that name installed paths and installs them.
#
# CMAKE_INSTALL_PREFIX here is the prefix of this very install (--prefix, or /usr under
# CPack), and file(INSTALL) adds DESTDIR itself, so a staged install gets the final paths.

if(IS_ABSOLUTE "${TESMIRA_DATADIR}")
  set(datadir "${TESMIRA_DATADIR}")
else()
  set(datadir "${CMAKE_INSTALL_PREFIX}/${TESMIRA_DATADIR}")
endif()
if(IS_ABSOLUTE "${TESMIRA_MANDIR}")
  set(mandir "${TESMIRA_MANDIR}")
else()
  set(mandir "${CMAKE_INSTALL_PREFIX}/${TESMIRA_MANDIR}")
endif()
set(TESMIRA_TEXTS_DIR "${datadir}/tesmira/texts")

# One staging folder per destination: a package build and a test install may run at once.
string(MD5 key "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}")
set(stage "${TESMIRA_STAGE_DIR}/${key}")
file(REMOVE_RECURSE "${stage}")

configure_file("${TESMIRA_PACKAGING_DIR}/${TESMIRA_APP_ID}.desktop.in"
               "${stage}/${TESMIRA_APP_ID}.desktop" @ONLY)
file(INSTALL DESTINATION "${datadir}/applications" TYPE FILE
     FILES "${stage}/${TESMIRA_APP_ID}.desktop")

foreach(page tesmira.1 tesmira-calc.1)
  configure_file("${TESMIRA_PACKAGING_DIR}/man/${page}.in" "${stage}/${page}" @ONLY)
  # -n leaves out the name and time, so the same sources give the same package.
  execute_process(COMMAND gzip -9nf "${stage}/${page}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip failed on ${page}")
  endif()
  file(INSTALL DESTINATION "${mandir}/man1" TYPE FILE FILES "${stage}/${page}.gz")
endforeach()
