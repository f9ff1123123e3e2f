# The installer installs for the user who runs it, administrator or not: no
# elevation, the user's own shell folders (so $LOCALAPPDATA is that user's),
# and its registry entries under HKEY_CURRENT_USER. CPack's own NSIS template
# asks for elevation and switches an administrator to the all-users folders
# and HKLM; this makes a copy of it for the running CMake with those parts
# changed, and points CPack at the copy. Every change must find its text, so
# that a CMake whose template differs stops the configure instead of making an
# installer that installs elsewhere.
set(_template "${CMAKE_ROOT}/Modules/Internal/CPack/NSIS.template.in")
file(READ "${_template}" _nsis)

# Replaces every occurrence of $1 in _nsis by $2; fails when there is none.
function(_dprbackup_nsis_replace from to)
  string(FIND "${_nsis}" "${from}" at)
  if(at LESS 0)
    message(FATAL_ERROR "${_template} lacks \"${from}\": the per-user installer cannot be made from it")
  endif()
  string(REPLACE "${from}" "${to}" text "${_nsis}")
  set(_nsis "${text}" PARENT_SCOPE)
endfunction()

_dprbackup_nsis_replace("RequestExecutionLevel admin" "RequestExecutionLevel user")
_dprbackup_nsis_replace("SetShellVarContext all" "SetShellVarContext current")
_dprbackup_nsis_replace("StrCpy $SV_ALLUSERS \"AllUsers\"" "StrCpy $SV_ALLUSERS \"JustMe\"")
# The default folder of a user-only install stays the install root's.
_dprbackup_nsis_replace("StrCpy $INSTDIR \"$DOCUMENTS\\@CPACK_PACKAGE_INSTALL_DIRECTORY@\""
                        "StrCpy $INSTDIR \"@CPACK_NSIS_INSTALL_ROOT@\\@CPACK_PACKAGE_INSTALL_DIRECTORY@\"")
# The components' and the earlier installation's entries.
_dprbackup_nsis_replace("HKLM \"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                        "HKCU \"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\")
# The uninstaller leaves nothing: the folder of per-user programs when it is
# left empty, and the vendor's registry key once its last entry is gone.
_dprbackup_nsis_replace("  RMDir \"$INSTDIR\"\n"
                        "  RMDir \"$INSTDIR\"\n  RMDir \"@CPACK_NSIS_INSTALL_ROOT@\"\n")
_dprbackup_nsis_replace("  DeleteRegKey /ifempty SHCTX \"Software\\@CPACK_PACKAGE_VENDOR@\\@CPACK_PACKAGE_INSTALL_REGISTRY_KEY@\"\n"
                        "  DeleteRegKey /ifempty SHCTX \"Software\\@CPACK_PACKAGE_VENDOR@\\@CPACK_PACKAGE_INSTALL_REGISTRY_KEY@\"\n  DeleteRegKey /ifempty SHCTX \"Software\\@CPACK_PACKAGE_VENDOR@\"\n")

set(_dir "${CMAKE_CURRENT_BINARY_DIR}/nsis-template")
file(WRITE "${_dir}/NSIS.template.in.tmp" "${_nsis}")
file(COPY_FILE "${_dir}/NSIS.template.in.tmp" "${_dir}/NSIS.template.in" ONLY_IF_DIFFERENT)
file(REMOVE "${_dir}/NSIS.template.in.tmp")
list(PREPEND CPACK_MODULE_PATH "${_dir}")
