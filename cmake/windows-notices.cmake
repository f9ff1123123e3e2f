# The licence files that the Windows zip and installer carry beside
# dprbackup.exe: LICENSE.txt (the program's own), THIRD-PARTY-NOTICES.txt (what
# else the static program holds, under which licence, where the source of Qt is
# and how to relink), and the LGPL 3 and GPL 3 texts it names, all with
# Windows line ends. The Qt part comes from scripts/lib/windows.sh:
#   DPRBACKUP_QT_DEBIAN_VERSION      Debian version of the qt6-base source built
#   DPRBACKUP_QT_CONFIGURE_SWITCHES  the configure switches of that build
#   DPRBACKUP_QT_NOTICES             the licence texts of Qt's bundled parts
# The other texts are Debian's own files on the build machine.
set(DPRBACKUP_QT_DEBIAN_VERSION "" CACHE STRING "Debian version of the qt6-base source the Qt was built from")
set(DPRBACKUP_QT_CONFIGURE_SWITCHES "" CACHE STRING "The configure switches of that Qt (a list)")
set(DPRBACKUP_QT_NOTICES "" CACHE PATH "Folder with parts.txt and the licence texts of Qt's bundled parts")
set(DPRBACKUP_LICENSE_TEXTS /usr/share/common-licenses CACHE PATH "Folder holding LGPL-3 and GPL-3")
set(DPRBACKUP_MINGW_COPYRIGHT /usr/share/doc/mingw-w64-x86-64-dev/copyright CACHE FILEPATH
    "Debian's copyright file of the mingw-w64 runtime")
set(DPRBACKUP_GCC_COPYRIGHT /usr/share/doc/gcc-mingw-w64-base/copyright CACHE FILEPATH
    "Debian's copyright file of the mingw-w64 GCC, which holds the GCC Runtime Library Exception")

set(_notices_dir "${CMAKE_CURRENT_BINARY_DIR}/notices")

# Writes the text $2 into $1 with Windows line ends.
function(_dprbackup_write_crlf path text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE "${path}.tmp" "${text}")
  file(COPY_FILE "${path}.tmp" "${path}" ONLY_IF_DIFFERENT)
  file(REMOVE "${path}.tmp")
endfunction()

# The version of Debian package $2 into variable $1 ("" when dpkg-query has none).
function(_dprbackup_debian_version var package)
  find_program(DPRBACKUP_DPKG_QUERY dpkg-query)
  set(version "")
  if(DPRBACKUP_DPKG_QUERY)
    execute_process(COMMAND ${DPRBACKUP_DPKG_QUERY} -W "-f=\${Version}" ${package}
                    OUTPUT_VARIABLE version ERROR_QUIET RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      set(version "")
    endif()
  endif()
  set(${var} "${version}" PARENT_SCOPE)
endfunction()

set(_missing "")
foreach(_f "${PROJECT_SOURCE_DIR}/LICENSE" "${DPRBACKUP_LICENSE_TEXTS}/LGPL-3" "${DPRBACKUP_LICENSE_TEXTS}/GPL-3"
           "${DPRBACKUP_MINGW_COPYRIGHT}" "${DPRBACKUP_GCC_COPYRIGHT}")
  if(NOT EXISTS "${_f}")
    list(APPEND _missing "${_f}")
  endif()
endforeach()
if(DPRBACKUP_QT_NOTICES AND NOT EXISTS "${DPRBACKUP_QT_NOTICES}/parts.txt")
  list(APPEND _missing "${DPRBACKUP_QT_NOTICES}/parts.txt")
endif()

if(_missing)
  message(WARNING "The Windows packages get no licence files: missing ${_missing}")
else()
  # The program's own licence and the GNU texts, as they are.
  foreach(_pair "${PROJECT_SOURCE_DIR}/LICENSE|LICENSE.txt" "${DPRBACKUP_LICENSE_TEXTS}/LGPL-3|LGPL-3.txt"
                "${DPRBACKUP_LICENSE_TEXTS}/GPL-3|GPL-3.txt")
    string(REPLACE "|" ";" _pair "${_pair}")
    list(GET _pair 0 _from)
    list(GET _pair 1 _to)
    file(READ "${_from}" _text)
    _dprbackup_write_crlf("${_notices_dir}/${_to}" "${_text}")
  endforeach()

  # Qt: what was built, from which source.
  find_package(Qt6 REQUIRED COMPONENTS Core)
  set(DPRBACKUP_QT_VERSION "${Qt6_VERSION}")
  if(DPRBACKUP_QT_DEBIAN_VERSION)
    string(REGEX REPLACE "-[^-]*$" "" _qt_orig "${DPRBACKUP_QT_DEBIAN_VERSION}")
    string(REGEX REPLACE "^[0-9]+:" "" _qt_orig "${_qt_orig}")
    string(REGEX REPLACE "^[0-9]+:" "" _qt_deb "${DPRBACKUP_QT_DEBIAN_VERSION}")
    set(_switches "")
    foreach(_s IN LISTS DPRBACKUP_QT_CONFIGURE_SWITCHES)
      string(APPEND _switches "    ${_s}\n")
    endforeach()
    set(DPRBACKUP_QT_BUILD_TEXT
"This Qt was built by scripts/build-windows (scripts/lib/qt-windows.sh) from
Debian's source package qt6-base, version ${DPRBACKUP_QT_DEBIAN_VERSION} (Qt's qtbase
${Qt6_VERSION} with Debian's changes), static, with Debian's mingw-w64 compiler
and these CMake configure switches:

${_switches}
Where Qt's complete source is. It is that source package, the files
qt6-base_${_qt_deb}.dsc, qt6-base_${_qt_orig}.orig.tar.xz and
qt6-base_${_qt_deb}.debian.tar.xz, which

    apt-get source qt6-base=${DPRBACKUP_QT_DEBIAN_VERSION}

fetches from Debian's archive (with a deb-src entry of Debian 12), as
scripts/build-windows itself does; Debian's snapshot archive keeps every
version Debian has published.")
  else()
    set(DPRBACKUP_QT_BUILD_TEXT
"This Qt is the one at ${DPRBACKUP_QT_PREFIX}, given to the build: its
source, its version and its configure switches are those of whoever built it,
and the notices of that Qt apply.")
  endif()

  # The parts Qt carries, with their licence texts.
  set(DPRBACKUP_QT_BUNDLED_LIST "")
  set(DPRBACKUP_QT_BUNDLED_TEXTS "")
  if(DPRBACKUP_QT_NOTICES)
    file(STRINGS "${DPRBACKUP_QT_NOTICES}/parts.txt" _parts)
    foreach(_part IN LISTS _parts)
      string(REPLACE "\t" ";" _fields "${_part}")
      list(GET _fields 0 _name)
      list(GET _fields 1 _licence)
      list(GET _fields 2 _file)
      file(READ "${DPRBACKUP_QT_NOTICES}/${_file}" _text)
      string(APPEND DPRBACKUP_QT_BUNDLED_LIST "  - ${_name}: ${_licence}\n")
      string(APPEND DPRBACKUP_QT_BUNDLED_TEXTS
             "\n--- ${_name} (${_licence}), from qtbase/${_file} ---\n\n${_text}\n")
    endforeach()
  else()
    set(DPRBACKUP_QT_BUNDLED_LIST "  (those of the Qt given to the build; see its own notices)")
  endif()

  # The compiler's runtime libraries.
  _dprbackup_debian_version(_gcc_deb g++-mingw-w64-x86-64-posix)
  _dprbackup_debian_version(DPRBACKUP_MINGW_VERSION mingw-w64-x86-64-dev)
  if(_gcc_deb)
    set(DPRBACKUP_COMPILER_TEXT "g++-mingw-w64-x86-64-posix ${_gcc_deb}")
  else()
    set(DPRBACKUP_COMPILER_TEXT "${CMAKE_CXX_COMPILER}")
  endif()
  file(READ "${DPRBACKUP_MINGW_COPYRIGHT}" DPRBACKUP_MINGW_COPYRIGHT_TEXT)
  file(READ "${DPRBACKUP_GCC_COPYRIGHT}" _gcc)
  string(FIND "${_gcc}" "GCC RUNTIME LIBRARY EXCEPTION" _from)
  string(FIND "${_gcc}" "requirements of the license of GCC." _to)
  if(_from LESS 0 OR _to LESS _from)
    message(FATAL_ERROR "${DPRBACKUP_GCC_COPYRIGHT} holds no GCC Runtime Library Exception")
  endif()
  math(EXPR _length "${_to} - ${_from} + 35")
  string(SUBSTRING "${_gcc}" ${_from} ${_length} DPRBACKUP_GCC_EXCEPTION)

  file(READ "${PROJECT_SOURCE_DIR}/packaging/windows/THIRD-PARTY-NOTICES.txt.in" _template)
  string(CONFIGURE "${_template}" _notices @ONLY)
  _dprbackup_write_crlf("${_notices_dir}/THIRD-PARTY-NOTICES.txt" "${_notices}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               "${PROJECT_SOURCE_DIR}/packaging/windows/THIRD-PARTY-NOTICES.txt.in" "${PROJECT_SOURCE_DIR}/LICENSE")

  install(FILES "${_notices_dir}/LICENSE.txt" "${_notices_dir}/THIRD-PARTY-NOTICES.txt"
                "${_notices_dir}/LGPL-3.txt" "${_notices_dir}/GPL-3.txt"
          DESTINATION .)
  # The installer's licence page.
  set(CPACK_RESOURCE_FILE_LICENSE "${_notices_dir}/LICENSE.txt")
endif()
