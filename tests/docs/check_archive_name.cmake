# Checks that every name of the Windows archive in the README (vek1-<version>-win32.zip) carries
# the project's version, the one cpack names the archive with, and that there is at least one.
# Arguments: README (the file), VERSION (the project's version).
file(READ "${README}" readme)
string(REGEX MATCHALL "vek1-[0-9][0-9.]*-win32\\.zip" names "${readme}")
if(NOT names)
  message(FATAL_ERROR "${README} names no Windows archive")
endif()
foreach(name IN LISTS names)
  if(NOT name STREQUAL "vek1-${VERSION}-win32.zip")
    message(FATAL_ERROR "${README} names ${name}, but cpack makes vek1-${VERSION}-win32.zip")
  endif()
endforeach()
message(STATUS "the README names the archive of version ${VERSION}")
