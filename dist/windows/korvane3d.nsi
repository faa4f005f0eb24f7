; The Windows installer, made by scripts/windows.sh from the files of the zip:
; the program and Data\ into the program files folder, a Start-menu shortcut
; that starts the game in that folder (it reads Data\ from its working
; folder), a desktop shortcut if asked for, and an uninstaller registered
; with Add/Remove Programs. Welcome, folder, components, progress and finish
; pages; the finish page starts the game unless its box is cleared.
; /S installs or uninstalls without a window; /D=<folder> installs elsewhere;
; /DESKTOP makes the desktop shortcut in a silent install too. The
; uninstaller does nothing while the game runs: silently it ends with exit
; code 2, otherwise it offers to close the game first.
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
!include "Sections.nsh"
!include "WinMessages.nsh"

!define PRODUCT "Korvane 3D"
!define PUBLISHER "Korvane 3D Team"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Korvane3D"
; The game's window class (platform/Window.cpp), to find it running.
!define WINDOW_CLASS "GX Class"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"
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
!define MUI_WELCOMEPAGE_TEXT "This installs ${PRODUCT} ${VERSION}, a small 3D arcade shooter, on this computer.$\r$\n$\r$\nClick Next to continue."
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT}"
!define MUI_FINISHPAGE_RUN_FUNCTION StartGame
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "${PRODUCT}" SecGame
  SectionIn RO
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

Section /o "Desktop shortcut" SecDesktop
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  CreateShortcut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\korvane3d.exe" "" "$INSTDIR\korvane3d.exe" 0
SectionEnd

Function .onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/DESKTOP" $1
  IfErrors done
    !insertmacro SelectSection ${SecDesktop}
done:
FunctionEnd

; As the shortcuts start it: in its own folder, where it finds Data\.
Function StartGame
  SetOutPath "$INSTDIR"
  Exec '"$INSTDIR\korvane3d.exe"'
FunctionEnd

; Pushes 1 while the game runs, else 0: its window is up (any copy's), or
; the program in $INSTDIR is in use (the system refuses to open a running
; program for writing), which also covers a game still starting.
Function un.GameRunning
  FindWindow $0 "${WINDOW_CLASS}"
  IntCmp $0 0 +3
    Push 1
    Return
  IfFileExists "$INSTDIR\korvane3d.exe" +3
    Push 0
    Return
  ClearErrors
  FileOpen $0 "$INSTDIR\korvane3d.exe" a
  IfErrors +4
    FileClose $0
    Push 0
    Return
  Push 1
FunctionEnd

; Nothing is removed while the game runs: a program in use cannot be
; deleted, and a half-removed game has no entry left to remove the rest.
Function un.onInit
check:
  Call un.GameRunning
  Pop $0
  IntCmp $0 0 done
  IfSilent 0 ask
    SetErrorLevel 2
    Quit
ask:
  MessageBox MB_OKCANCEL|MB_ICONEXCLAMATION "${PRODUCT} is running.$\r$\n$\r$\nChoose OK to close it and go on, or Cancel to leave everything as it is." IDOK close
  SetErrorLevel 1
  Quit
close:
  FindWindow $0 "${WINDOW_CLASS}"
  IntCmp $0 0 +2
    SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=2000
  ; The game ends in order on a close request; give it ten seconds.
  StrCpy $1 0
wait:
  Call un.GameRunning
  Pop $0
  IntCmp $0 0 done
  IntOp $1 $1 + 1
  IntCmp $1 100 check
  Sleep 100
  Goto wait
done:
FunctionEnd

; Only what the installer put there: a folder the player chose that holds
; anything else keeps it.
Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$DESKTOP\${PRODUCT}.lnk"
  Delete "$INSTDIR\korvane3d.exe"
  !include "${DATA_DELETES}"
  RMDir "$INSTDIR\Data"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
