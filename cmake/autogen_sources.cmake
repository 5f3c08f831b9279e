# With Ninja, AUTOMOC reruns only when a file it saw last time changes, so a new header with
# Q_OBJECT added to a globbed source list would never be moc'ed in an incremental build.
# Record the list in a file that changes only when the list does, and make autogen depend on it.
function(tolvane_autogen_tracks_sources target sources)
  string(JOIN "\n" listing ${sources})
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
  file(CONFIGURE OUTPUT ${list_file} CONTENT "${listing}\n")
  set_property(TARGET ${target} APPEND PROPERTY AUTOGEN_TARGET_DEPENDS ${list_file})
endfunction()
