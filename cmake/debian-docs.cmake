# The files a Debian package of the program carries beside it, made at
# configure time into <build>/debian-docs/ and installed with it:
#   share/doc/dprbackup/copyright             machine-readable, with LICENSE's text
#   share/doc/dprbackup/changelog.Debian.gz   the package's changelog
#   share/man/man1/dprbackup.1.gz             the manual page
# Both gzip files are made with -9n (no name or time inside), as Debian wants.
find_program(DPRBACKUP_GZIP gzip REQUIRED)
set(_docs "${CMAKE_CURRENT_BINARY_DIR}/debian-docs")
file(MAKE_DIRECTORY "${_docs}")
set(_packaging "${PROJECT_SOURCE_DIR}/packaging")

# The licence text as a copyright file's field body: each line indented by one
# space, an empty line written as " .". The title line "MIT License" is left out.
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" _licence)
string(REGEX REPLACE "^MIT License\n\n" "" _licence "${_licence}")
string(REGEX REPLACE "\n+$" "" _licence "${_licence}")
string(REPLACE "\n\n" "\n.\n" _licence "${_licence}")
string(REPLACE "\n" "\n " DPRBACKUP_LICENSE_TEXT " ${_licence}")

set(DPRBACKUP_DEBIAN_VERSION "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
set(VERSION "${PROJECT_VERSION}")
configure_file("${_packaging}/debian/copyright.in" "${_docs}/copyright" @ONLY)
configure_file("${_packaging}/debian/changelog.in" "${_docs}/changelog.Debian" @ONLY)
configure_file("${_packaging}/dprbackup.1" "${_docs}/dprbackup.1" @ONLY)

foreach(_file changelog.Debian dprbackup.1)
  execute_process(COMMAND "${DPRBACKUP_GZIP}" -9nf "${_docs}/${_file}" RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "gzip of ${_docs}/${_file} failed")
  endif()
endforeach()

include(GNUInstallDirs)
install(FILES "${_docs}/copyright" "${_docs}/changelog.Debian.gz" DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES "${_docs}/dprbackup.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
