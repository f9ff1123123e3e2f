# Holds the layering by includes: app -> forms -> engine -> platform, and only
# forms and app see Qt. Run as
#   cmake -DROOT=<source root> -DCHECK=layers -P check_includes.cmake
#   cmake -DROOT=<source root> -DCHECK=system_headers -P check_includes.cmake
# layers: no file in platform/ includes engine/, forms/, app/ or Qt; no file in
# engine/ includes forms/, app/ or Qt; no file in forms/ includes app/; no file
# in engine/, forms/ or app/ includes the fault seam (platform/fault_injection.h),
# which only the OS layer asks and only tests and fuzz targets set.
# system_headers: no file in engine/ includes a header of the system (one with
# ".h" or a folder in its name, <unistd.h>, <sys/stat.h>, <windows.h>): the
# system is reached through platform/ only.
# Lists every offending include as file:line: text, then fails.
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED ROOT OR NOT DEFINED CHECK)
  message(FATAL_ERROR "usage: cmake -DROOT=<source root> -DCHECK=layers|system_headers -P check_includes.cmake")
endif()

# Qt's headers: <QWidget>, <QtCore/qglobal.h>, "QString" ...
set(qt_include "^[ \t]*#[ \t]*include[ \t]*[<\"]Q")
set(project_include "^[ \t]*#[ \t]*include[ \t]*\"(app|forms|engine|platform)/")
set(system_include "^[ \t]*#[ \t]*include[ \t]*<[^>]*[./][^>]*>")
set(fault_seam_include "^[ \t]*#[ \t]*include[ \t]*[<\"]platform/fault_injection\\.h[>\"]")

if(CHECK STREQUAL "layers")
  set(rules
      "platform|app|forms|engine|qt"
      "engine|app|forms|qt|fault_seam"
      "forms|app|fault_seam"
      "app|fault_seam")
elseif(CHECK STREQUAL "system_headers")
  set(rules "engine|system")
else()
  message(FATAL_ERROR "unknown CHECK ${CHECK}")
endif()

set(offences "")
foreach(rule IN LISTS rules)
  string(REPLACE "|" ";" parts "${rule}")
  list(POP_FRONT parts layer)
  file(GLOB_RECURSE files "${ROOT}/${layer}/*.h" "${ROOT}/${layer}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include")
    file(RELATIVE_PATH shown "${ROOT}" "${file}")
    foreach(line IN LISTS lines)
      set(bad FALSE)
      foreach(forbidden IN LISTS parts)
        if(forbidden STREQUAL "qt")
          if(line MATCHES "${qt_include}")
            set(bad TRUE)
          endif()
        elseif(forbidden STREQUAL "system")
          if(line MATCHES "${system_include}")
            set(bad TRUE)
          endif()
        elseif(forbidden STREQUAL "fault_seam")
          if(line MATCHES "${fault_seam_include}")
            set(bad TRUE)
          endif()
        elseif(line MATCHES "${project_include}" AND CMAKE_MATCH_1 STREQUAL forbidden)
          set(bad TRUE)
        endif()
      endforeach()
      if(bad)
        string(STRIP "${line}" line)
        string(APPEND offences "  ${shown}: ${line}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(offences)
  message(FATAL_ERROR "includes against the layering (${CHECK}):\n${offences}")
endif()
message(STATUS "includes keep the layering (${CHECK})")
