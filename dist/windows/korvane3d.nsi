; The Windows installer, made by scripts/windows.sh from the files of the zip:
; the program and Data\ into the program files folder, a Start-menu shortcut
; that starts the game in that folder (it reads Data\ from its working
; folder), and an uninstaller registered with Add/Remove Programs.
; /S installs or uninstalls without a window; /D=<folder> installs elsewhere.
;
;   makensis -DVERSION=1.0.0 -DSTAGE=<folder of korvane3d.exe and Data> \
;            -DDATA_DELETES=<.nsh of one Delete per Data file> -DICON=<.ico> \
;            -DOUTFILE=<setup.exe> korvane3d.nsi
Unicode true
; The game is a 64-bit program: so is its installer, which writes the
; 64-bit program files folder and registry view as they are.
Target amd64-unicode
SetCompressor /SOLID lzma

!include "FileFunc.nsh"
!include "MUI2.nsh"

!define PRODUCT "Korvane 3D"
!define PUBLISHER "Korvane 3D Team"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Korvane3D"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "Copyright 2026 ${PUBLISHER}. No licence terms have been published: all rights reserved."

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "${PRODUCT}"
  SetShellVarContext all
  SetOutPath "$INSTDIR\Data"
  File "${STAGE}\Data\*.*"
  ; The shortcut's working folder is the output folder when it is made.
  SetOutPath "$INSTDIR"
  File "${STAGE}\korvane3d.exe"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\korvane3d.exe" "" "$INSTDIR\korvane3d.exe" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\korvane3d.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; In kilobytes, as Add/Remove Programs reads it.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Only what the installer put there: a folder the player chose that holds
; anything else keeps it.
Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$INSTDIR\korvane3d.exe"
  !include "${DATA_DELETES}"
  RMDir "$INSTDIR\Data"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
