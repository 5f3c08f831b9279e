# With Ninja, AUTOMOC reruns only when a file it saw last time changes, so a new header with
# Q_OBJECT added to a globbed source list would never be moc'ed in an incremental build.
# When the list changes (the glob reconfigures), drop autogen's stamp so it runs again.
function(tolvane_autogen_tracks_sources target sources)
  string(JOIN "\n" listing ${sources})
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
  set(previous "")
  if(EXISTS ${list_file})
    file(READ ${list_file} previous)
  endif()
  if(NOT previous STREQUAL "${listing}\n")
    file(WRITE ${list_file} "${listing}\n")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
endfunction()
