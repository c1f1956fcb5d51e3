# The tools of the checks that build Windows code on this machine and run it: Debian's mingw-w64
# cross compiler and Wine.
#
# orvanta_find_windows_tools() sets ORVANTA_MINGW_CXX and ORVANTA_WINE in the caller to each
# program's path, or to "" where it is missing; the configure output says once what is missing.
# The tests that need a missing tool still run and skip themselves with a message.
function(orvanta_find_windows_tools)
  find_program(ORVANTA_MINGW_CXX NAMES x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-g++)
  find_program(ORVANTA_WINE NAMES wine)
  get_property(reported GLOBAL PROPERTY ORVANTA_WINDOWS_TOOLS_REPORTED)
  foreach(tool ORVANTA_MINGW_CXX ORVANTA_WINE)
    if(${tool})
      set(${tool} ${${tool}} PARENT_SCOPE)
    else()
      set(${tool} "" PARENT_SCOPE)
      if(NOT reported)
        message(STATUS "${tool}: not found; the Windows checks that need it skip themselves")
      endif()
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY ORVANTA_WINDOWS_TOOLS_REPORTED TRUE)
endfunction()
