# Fails when a label made as a plain QLabel is word-wrapped.
#
# The toolkit's wrapping breaks Myanmar text between any two letter clusters; a wrapped label is
# a WrapLabel (src/widgets/wrap_label.h), which breaks Myanmar between syllables.
#
# Run as: cmake -DROOT=<src dir> -P check_wrap_labels.cmake
set(found "")
file(GLOB_RECURSE sources "${ROOT}/*.cpp")
foreach(source IN LISTS sources)
  file(READ "${source}" text)
  string(REGEX MATCHALL "[A-Za-z0-9_]+(->|\\.)setWordWrap\\(true\\)" wrapped "${text}")
  foreach(call IN LISTS wrapped)
    string(REGEX REPLACE "(->|\\.)setWordWrap\\(true\\)$" "" name "${call}")
    if(text MATCHES "[^A-Za-z0-9_]${name}[ \t]*(=|\\(|{)[ \t]*new[ \t]+QLabel[ \t]*\\(" OR
       text MATCHES "QLabel[ \t]+${name}[ \t]*[;({]")
      string(APPEND found "\n  ${source}: ${name}")
    endif()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "word-wrapped labels must be WrapLabel, not QLabel:${found}")
endif()
message(STATUS "every word-wrapped label is a WrapLabel")
