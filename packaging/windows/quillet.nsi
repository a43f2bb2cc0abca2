; Quillet's Windows setup program, built by scripts/windows/make-setup.sh,
; which passes VERSION, VERSION4 (four numbers), OUTFILE and STAGE, and writes
; STAGE\program-files.nsh and STAGE\tool-files.nsh: one macro call per file of
; the program folder and of the tool folder.
;
; A per-user install, with no administrator rights: the program goes to
; %LOCALAPPDATA%\Programs\Quillet, the tool folder to Documents\Quillet, and
; the Start-menu entry starts Quillet in that tool folder, where its settings
; file lives. The tool folder belongs to the user once installed: a file is
; written there only when it is missing, or when it is still exactly as the
; previous setup left it (same size and time as the copy kept in the program
; folder); recordings, filters, settings and edited base files are never
; written over, and the uninstaller leaves the whole tool folder in place.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include MUI2.nsh
!include LogicLib.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillet"
!define ORIGINALS "tool-folder-originals"

Name "Quillet ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Quillet"
InstallDirRegKey HKCU "Software\Quillet" "InstallDir"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION4}"
VIAddVersionKey "ProductName" "Quillet"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Quillet ${VERSION} setup"
VIAddVersionKey "LegalCopyright" "GPL-3.0-or-later"

Var ToolFolder
Var List
Var Kept

!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Start Quillet"
!define MUI_FINISHPAGE_RUN_FUNCTION StartQuillet
!insertmacro MUI_PAGE_LICENSE "${STAGE}\program\licenses\Quillet.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; One file of the program folder; its path goes to the list the uninstaller
; and the next setup delete by.
!macro ProgramFile OUTDIR RELATIVE SOURCE
  SetOutPath "${OUTDIR}"
  File "${SOURCE}"
  FileWrite $List "${RELATIVE}$\r$\n"
!macroend

; A folder of the program folder, listed after its files (deepest first), so
; removing by the list empties it before it is removed.
!macro ProgramFolder RELATIVE
  FileWrite $List "${RELATIVE}\$\r$\n"
!macroend

; One file of the tool folder: written (through a temporary name) only when
; ShouldWriteToolFile says so; the new original is kept either way.
!macro ToolFile FOLDER NAME SOURCE
  StrCpy $R0 "$ToolFolder\${FOLDER}\${NAME}"
  StrCpy $R1 "$INSTDIR\${ORIGINALS}\${FOLDER}\${NAME}"
  Call ShouldWriteToolFile
  ${If} $R2 == "write"
    SetOutPath "$ToolFolder\${FOLDER}"
    Delete "$R0.part"
    File "/oname=${NAME}.part" "${SOURCE}"
    Delete "$R0"
    Rename "$R0.part" "$R0"
    ${If} ${FileExists} "$R0.part"
      DetailPrint "Could not replace $R0: it is in use"
      Delete "$R0.part"
    ${EndIf}
  ${Else}
    DetailPrint "Kept $R0: it was changed after it was installed"
    IntOp $Kept $Kept + 1
  ${EndIf}
  SetOutPath "$INSTDIR\${ORIGINALS}\${FOLDER}"
  File "${SOURCE}"
!macroend

; $R0 the tool folder's file, $R1 the copy the previous setup left beside the
; program; sets $R2 to "write" or "keep". A file with no such copy (a folder
; the user made before, or a file new in this release) is kept when present.
Function ShouldWriteToolFile
  StrCpy $R2 "keep"
  ${IfNot} ${FileExists} "$R0"
    StrCpy $R2 "write"
    Return
  ${EndIf}
  ${IfNot} ${FileExists} "$R1"
    Return
  ${EndIf}
  ClearErrors
  GetFileTime "$R0" $R3 $R4
  GetFileTime "$R1" $R5 $R6
  ${If} ${Errors}
    Return
  ${EndIf}
  ${If} "$R3 $R4" != "$R5 $R6"
    Return
  ${EndIf}
  FileOpen $R7 "$R0" r
  FileSeek $R7 0 END $R3
  FileClose $R7
  FileOpen $R7 "$R1" r
  FileSeek $R7 0 END $R5
  FileClose $R7
  ${If} $R3 == $R5
    StrCpy $R2 "write"
  ${EndIf}
FunctionEnd

; Removes what a list written by ProgramFile and ProgramFolder names:
; files, then the folders once they are empty. $0 is the list's path.
!macro RemoveListed UN
Function ${UN}RemoveListed
  ClearErrors
  FileOpen $1 "$0" r
  ${If} ${Errors}
    Return
  ${EndIf}
  ${Do}
    ClearErrors
    FileRead $1 $2
    ${If} ${Errors}
      ${Break}
    ${EndIf}
    ; Without its line end.
    ${Do}
      StrCpy $3 $2 1 -1
      ${If} $3 == "$\r"
      ${OrIf} $3 == "$\n"
        StrCpy $2 $2 -1
      ${Else}
        ${Break}
      ${EndIf}
    ${Loop}
    ${If} $2 == ""
      ${Continue}
    ${EndIf}
    StrCpy $3 $2 1 -1
    ${If} $3 == "\"
      StrCpy $2 $2 -1
      RMDir "$INSTDIR\$2"
    ${Else}
      Delete "$INSTDIR\$2"
    ${EndIf}
  ${Loop}
  FileClose $1
FunctionEnd
!macroend
!insertmacro RemoveListed ""
!insertmacro RemoveListed "un."

Function .onInit
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Function StartQuillet
  SetOutPath "$ToolFolder"
  Exec '"$INSTDIR\quillet.exe"'
FunctionEnd

Section "Quillet"
  SetShellVarContext current
  StrCpy $ToolFolder "$DOCUMENTS\Quillet"
  StrCpy $Kept 0
  CreateDirectory "$INSTDIR"

  ; An older release's program files go first, so none of them lingers.
  StrCpy $0 "$INSTDIR\install.list"
  Call RemoveListed
  ClearErrors
  FileOpen $List "$INSTDIR\install.list" w
  ${If} ${Errors}
    Abort "Could not write $INSTDIR\install.list"
  ${EndIf}
  !include "${STAGE}\program-files.nsh"
  FileClose $List

  DetailPrint "Tool folder: $ToolFolder"
  CreateDirectory "$ToolFolder\ConvolverFilters"
  !include "${STAGE}\tool-files.nsh"
  ${If} $Kept > 0
    DetailPrint "$Kept files of the tool folder were kept as they are."
  ${EndIf}

  ; The working directory of the entry is the folder SetOutPath names last.
  SetOutPath "$ToolFolder"
  CreateShortcut "$SMPROGRAMS\Quillet.lnk" "$INSTDIR\quillet.exe" "" "$INSTDIR\quillet.exe" 0 SW_SHOWNORMAL "" \
    "Build room-correction filters for a stereo pair of loudspeakers"

  WriteUninstaller "$INSTDIR\Uninstall Quillet.exe"
  WriteRegStr HKCU "Software\Quillet" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "Software\Quillet" "ToolFolder" "$ToolFolder"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Quillet"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "The Quillet developers"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quillet.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall Quillet.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall Quillet.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  StrCpy $0 "$INSTDIR\install.list"
  Call un.RemoveListed
  Delete "$INSTDIR\install.list"
  ; The pristine copies of the tool folder's files are the setup's own.
  RMDir /r "$INSTDIR\${ORIGINALS}"
  Delete "$INSTDIR\Uninstall Quillet.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Quillet.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "Software\Quillet"
  DetailPrint "Your tool folder, with its recordings, filters and settings, stays where it is."
SectionEnd
