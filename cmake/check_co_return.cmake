# Fails when a coroutine hands one of its object's members to co_return.
#
# QCoro's task promise takes any non-const lvalue given to co_return by moving from it, so
# `co_return m_session;` empties the member it returns. Return a copy instead, for example
# `co_return QString(m_token);`.
#
# Run as: cmake -DROOTS="<dir>;<dir>" -P check_co_return.cmake
set(pattern "co_return[ \t]+\\*?m_[A-Za-z0-9_]+([ \t]*(->|\\.)[ \t]*[A-Za-z0-9_]+)*[ \t]*;")
set(found "")
foreach(root IN LISTS ROOTS)
  file(GLOB_RECURSE sources "${root}/*.cpp" "${root}/*.h")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" hits REGEX "${pattern}")
    foreach(hit IN LISTS hits)
      string(STRIP "${hit}" hit)
      string(APPEND found "\n  ${source}: ${hit}")
    endforeach()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "co_return of a member moves it out; return a copy:${found}")
endif()
message(STATUS "no member is handed to co_return")
