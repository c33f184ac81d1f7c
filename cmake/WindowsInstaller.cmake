# SPDX-License-Identifier: MIT
# Makes the Windows Installer package of one architecture from an installed tree, with wixl and
# msibuild (msitools), reproducibly: the same tree and version give the same bytes.
#   cmake -DSTAGE=<installed tree> -DACTIONS=<tevrak_installer_actions.dll> -DSTRIP=<strip>
#         -DVERSION=<x.y.z> -DARCHITECTURE=x64|x86 -DEPOCH=<seconds> -DOUTPUT=<.msi> -DWORK=<folder>
#         -P cmake/WindowsInstaller.cmake
# CPack runs it for `--target package` (WindowsPackage.cmake); the tests run
# it for an older version to upgrade from.
# Codes that Windows Installer lets be fixed are derived from names, so that they never change:
#   UpgradeCode    the architecture's, for every version (major upgrades find each other by it)
#   ProductCode    the architecture's and version's
#   Component      the architecture's and component's: the x86 and x64 packages never share one
#   PackageCode    the summary's revision number, from the bytes of everything packed, as it must
#                  differ for packages that differ
# wixl stamps the summary with the time it runs and a random package code, and the cabinet with
# each file's time; all of them are set here to EPOCH, the release time.
if(DEFINED CPACK_TEMPORARY_DIRECTORY)
  # Run by CPack on the tree it installed for the zip.
  set(STAGE ${CPACK_TEMPORARY_DIRECTORY})
  set(ACTIONS ${CPACK_TEVRAK_ACTIONS})
  set(STRIP ${CPACK_TEVRAK_STRIP})
  set(VERSION ${CPACK_TEVRAK_VERSION})
  set(ARCHITECTURE ${CPACK_TEVRAK_ARCHITECTURE})
  set(EPOCH ${CPACK_TEVRAK_EPOCH})
  set(WORK ${CPACK_TOPLEVEL_DIRECTORY}/msi)
  set(OUTPUT ${CPACK_PACKAGE_DIRECTORY}/${CPACK_TEVRAK_MSI_NAME})
endif()
foreach(name STAGE ACTIONS STRIP VERSION ARCHITECTURE EPOCH OUTPUT WORK)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "WindowsInstaller.cmake: ${name} is not given")
  endif()
endforeach()
set(template ${CMAKE_CURRENT_LIST_DIR}/../tools/windows-installer.wxs)
set(namespace a8360747-f930-4cd3-9407-d4fb57910a17)  # Tevrak's, made once
function(tevrak_code out name)
  string(UUID code NAMESPACE ${namespace} NAME "${name}" TYPE SHA1 UPPER)
  set(${out} "{${code}}" PARENT_SCOPE)
endfunction()

if(ARCHITECTURE STREQUAL x64)
  set(WIN64 yes)
  set(PROGRAM_FILES_FOLDER ProgramFiles64Folder)
  set(component_base 256)  # msidbComponentAttributes64bit
elseif(ARCHITECTURE STREQUAL x86)
  set(WIN64 no)
  set(PROGRAM_FILES_FOLDER ProgramFilesFolder)
  set(component_base 0)
else()
  message(FATAL_ERROR "WindowsInstaller.cmake: ARCHITECTURE is x64 or x86, not ${ARCHITECTURE}")
endif()
set(TEVRAK_VERSION ${VERSION})
tevrak_code(UPGRADE_CODE "upgrade ${ARCHITECTURE}")
tevrak_code(PRODUCT_CODE "product ${ARCHITECTURE} ${VERSION}")
file(READ ${template} wxs)
string(REGEX MATCHALL "@GUID_[A-Za-z]+@" components "${wxs}")
foreach(component IN LISTS components)
  string(REGEX REPLACE "@GUID_(.*)@" "\\1" component "${component}")
  tevrak_code(GUID_${component} "component ${ARCHITECTURE} ${component}")
endforeach()

# The files, at the release time; the tevrak.conf files are the zip's, the package writes its own.
set(files ${WORK}/files)
file(REMOVE_RECURSE ${WORK})
file(COPY ${STAGE}/ DESTINATION ${files} PATTERN tevrak.conf EXCLUDE)
# strip stamps a PE header with SOURCE_DATE_EPOCH, else with the time it runs.
execute_process(COMMAND env SOURCE_DATE_EPOCH=${EPOCH} ${STRIP} -o ${files}/tevrak_installer_actions.dll ${ACTIONS}
  COMMAND_ERROR_IS_FATAL ANY)
file(GLOB_RECURSE packed RELATIVE ${files} ${files}/*)
list(SORT packed)
set(manifest "${VERSION} ${ARCHITECTURE}\n${wxs}")
foreach(file IN LISTS packed)
  string(FIND "${wxs}" "Source=\"${file}\"" packs)
  if(NOT file STREQUAL tevrak_installer_actions.dll AND packs EQUAL -1)
    message(FATAL_ERROR "WindowsInstaller.cmake: ${STAGE}/${file} is installed but not packed by ${template}")
  endif()
  file(SHA256 ${files}/${file} hash)
  string(APPEND manifest "${file} ${hash}\n")
endforeach()
string(SHA256 manifest_hash "${manifest}")
tevrak_code(package_code "package ${manifest_hash}")
execute_process(COMMAND find ${files} -exec touch -h -d @${EPOCH} {} + COMMAND_ERROR_IS_FATAL ANY)
configure_file(${template} ${WORK}/tevrak.wxs @ONLY)

# wixl and msibuild see the clock stopped at EPOCH.
execute_process(COMMAND date -u -d @${EPOCH} "+%Y-%m-%d %H:%M:%S" OUTPUT_VARIABLE when
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
# -f: an absolute time, which stands still; without it the clock starts there and runs on.
set(at_release env TZ=UTC faketime -f "${when}")
set(msi ${WORK}/tevrak.msi)
execute_process(COMMAND ${at_release} wixl -a ${ARCHITECTURE} -o ${msi} ${WORK}/tevrak.wxs WORKING_DIRECTORY ${files}
  COMMAND_ERROR_IS_FATAL ANY)

# What wixl 0.101 does not write: component attributes and conditions, feature attributes, the
# rollback actions' type, and the secure properties the server side of an installation takes.
math(EXPR permanent "${component_base} | 16")  # msidbComponentAttributesPermanent
set(queries
  "UPDATE Component SET Attributes = ${permanent} WHERE Component = 'DataFolder' OR Component = 'LogsFolder' OR Component = 'UdfFolder' OR Component = 'UdrFolder'"
  "UPDATE Component SET Condition = 'RECEIVER_CLASS' WHERE Component = 'ReceiverService'"
  "UPDATE Feature SET Attributes = 16 WHERE Feature = 'Common'"  # msidbFeatureAttributesUIDisallowAbsent
  # msidbCustomActionTypeDll + InScript + Rollback + NoImpersonate
  "UPDATE CustomAction SET Type = 3329 WHERE Action = 'TevrakUndoBeforeFiles' OR Action = 'TevrakUndoAfterFiles'")
string(JOIN "\;" secure FIREBIRD_ROOT RECEIVER_CLASS RECEIVER_FILE WIX_DOWNGRADE_DETECTED WIX_UPGRADE_DETECTED)
list(APPEND queries "UPDATE Property SET Value = '${secure}' WHERE Property = 'SecureCustomProperties'")
foreach(query IN LISTS queries)
  execute_process(COMMAND ${at_release} msibuild ${msi} -q "${query}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
# Tevrak's data folder: owned by SYSTEM, protected from what ProgramData lets every account do,
# full control for SYSTEM and Administrators, inherited by logs\ and receive\ (Windows Installer
# 5.0; wine's msiexec does not apply it).
string(JOIN "\n" permissions
  "MsiLockPermissionsEx\tLockObject\tTable\tSDDLText\tCondition"
  "s72\ts72\ts32\tl0\tS255"
  "MsiLockPermissionsEx\tMsiLockPermissionsEx"
  "DataFolderRights\tDATA_FOLDER\tCreateFolder\tO:SYG:SYD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)\t\n")
file(WRITE ${WORK}/MsiLockPermissionsEx.idt "${permissions}")
execute_process(COMMAND ${at_release} msibuild ${msi} -i ${WORK}/MsiLockPermissionsEx.idt COMMAND_ERROR_IS_FATAL ANY)
if(ARCHITECTURE STREQUAL x64)
  set(platform x64)
else()
  set(platform Intel)
endif()
execute_process(COMMAND ${at_release} msibuild ${msi}
  -s "Tevrak ${VERSION} for ${ARCHITECTURE} Firebird servers" Tevrak "${platform};1033" ${package_code}
  COMMAND_ERROR_IS_FATAL ANY)
file(COPY_FILE ${msi} ${OUTPUT})
message(STATUS "Windows Installer package: ${OUTPUT}")
