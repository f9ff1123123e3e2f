# Packages of the program with CPack: on Windows a zip (and an NSIS installer
# when makensis is there), elsewhere a Debian package.
#   cpack --config <build>/CPackConfig.cmake
set(CPACK_PACKAGE_NAME dprbackup)
set(CPACK_PACKAGE_VENDOR dprbackup)
# The maintainer named in the Debian package and its changelog. The default is
# a well-formed address under the reserved .invalid domain, which says plainly
# that it reaches nobody; whoever publishes the package gives the real one:
#   cmake ... -DDPRBACKUP_PACKAGE_CONTACT="Name <address>"
set(DPRBACKUP_PACKAGE_CONTACT "dprbackup authors <dprbackup@dprbackup.invalid>" CACHE STRING
    "Maintainer of the packages, as Name <address>")
set(CPACK_PACKAGE_CONTACT "${DPRBACKUP_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "A desktop tool, with a Japanese user interface, that backs up
the source files of an Object Pascal project (.dpr): the project source, its
resource file, its units and their form files, into a folder of their own.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY dprbackup)
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)

if(WIN32)
  set(CPACK_PACKAGE_FILE_NAME "dprbackup-${PROJECT_VERSION}-win64")
  set(CPACK_GENERATOR ZIP)
  find_program(DPRBACKUP_MAKENSIS makensis)
  if(DPRBACKUP_MAKENSIS)
    list(APPEND CPACK_GENERATOR NSIS)
  endif()
  # The installer puts the program in the user's own folder of programs, for
  # that user alone.
  set(CPACK_NSIS_INSTALL_ROOT "$LOCALAPPDATA\\Programs")
  include(${CMAKE_CURRENT_LIST_DIR}/nsis-per-user.cmake)
  include(${CMAKE_CURRENT_LIST_DIR}/windows-notices.cmake)
  # The installer marks the program installed, so that it keeps its settings
  # under %APPDATA%\dprbackup; the zip, without the mark, keeps them beside
  # the executable.
  set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "FileOpen $0 \"$INSTDIR\\dprbackup.installed\" w\nFileClose $0")
  # The uninstaller takes the mark, and the settings the installed program
  # kept for this user, with it.
  set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "Delete \"$INSTDIR\\dprbackup.installed\"
  Delete \"$APPDATA\\dprbackup\\dprbackup.ini\"
  RMDir \"$APPDATA\\dprbackup\"")
  set(CPACK_NSIS_MUI_ICON "${PROJECT_SOURCE_DIR}/app/icons/dprbackup.ico")
  set(CPACK_NSIS_MUI_UNIICON "${PROJECT_SOURCE_DIR}/app/icons/dprbackup.ico")
  set(CPACK_NSIS_INSTALLED_ICON_NAME dprbackup.exe)
  set(CPACK_NSIS_DISPLAY_NAME dprbackup)
  set(CPACK_NSIS_PACKAGE_NAME dprbackup)
  set(CPACK_PACKAGE_EXECUTABLES dprbackup dprbackup)
  # The Start-menu shortcut points at the executable at the folder's top
  # (CPack's default is a bin\ below it).
  set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The libraries come from dpkg-shlibdeps; the Qt platform plugins, Qt's own
  # Japanese texts and the Japanese font are loaded at run time.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "qt6-qpa-plugins, qt6-translations-l10n, fonts-ipafont-gothic | fonts-japanese-gothic")
  # A Debian revision, so that the changelog is changelog.Debian.gz as for any
  # package made apart from its source.
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  include(${CMAKE_CURRENT_LIST_DIR}/debian-docs.cmake)
endif()

include(CPack)
