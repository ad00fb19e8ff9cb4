; The Windows setup program of Tolvane, built by scripts/package-windows:
;   makensis -DVERSION=1.2.0 -DFILES=folder -DOUTFILE=setup.exe tolvane.nsi
; FILES holds tolvane.exe, tolvane-stats.exe and Tolvane.hlp.
;
; It installs for the current user (into the user's Programs folder) or for
; all users (into Program Files), with /CurrentUser or /AllUsers on the
; command line or through its first page; /S runs it without a window. It
; adds a Start menu shortcut, offers Tolvane under "Open with" for every
; file without becoming any file type's default, and registers an
; uninstaller in the list of installed programs, which removes every file
; and key it added.
Unicode true
SetCompressor /SOLID lzma

!ifndef VERSION | FILES | OUTFILE
  !error "makensis -DVERSION=... -DFILES=... -DOUTFILE=... tolvane.nsi"
!endif

!define PRODUCT "Tolvane"
!define PUBLISHER "The Tolvane developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tolvane"
!define APPLICATION_KEY "Software\Classes\Applications\tolvane.exe"
!define OPEN_WITH_KEY "Software\Classes\*\OpenWithList"

Name "${PRODUCT} ${VERSION}"
BrandingText "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"

; The version resource of the setup program itself.
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "Copyright 2026 ${PUBLISHER}. All rights reserved."

; Per user or for all users: MultiUser.nsh chooses the folders and the
; registry root (SHCTX) from the mode, and the uninstaller finds the mode
; again from where the uninstall key lies.
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_INSTDIR "${PRODUCT}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallMode"
!include MultiUser.nsh
!include MUI2.nsh
!include LogicLib.nsh

!define MUI_ICON "${FILES}/tolvane.ico"
!define MUI_UNICON "${FILES}/tolvane.ico"
!define MUI_FINISHPAGE_RUN "$INSTDIR\tolvane.exe"
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  ; MultiUser.nsh sets the mode's folder: a folder given with /D= wins.
  StrCpy $0 $INSTDIR
  !insertmacro MULTIUSER_INIT
  ${If} $0 != ""
    StrCpy $INSTDIR $0
  ${EndIf}
FunctionEnd

Function un.onInit
  !insertmacro MULTIUSER_UNINIT
FunctionEnd

Section "Tolvane"
  SetOutPath "$INSTDIR"
  File "${FILES}/tolvane.exe"
  File "${FILES}/tolvane-stats.exe"
  File "${FILES}/Tolvane.hlp"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\tolvane.exe" "" "$INSTDIR\tolvane.exe" 0

  ; "Open with > Tolvane" for any file: the application's own key with its
  ; open command, and an entry in the list that every file type offers.
  ; No file type's default command changes.
  WriteRegStr SHCTX "${APPLICATION_KEY}" "FriendlyAppName" "${PRODUCT}"
  WriteRegStr SHCTX "${APPLICATION_KEY}\DefaultIcon" "" "$INSTDIR\tolvane.exe,0"
  WriteRegStr SHCTX "${APPLICATION_KEY}\shell\open\command" "" '"$INSTDIR\tolvane.exe" "%1"'
  WriteRegStr SHCTX "${OPEN_WITH_KEY}\tolvane.exe" "" ""

  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tolvane.exe,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallMode" "$MultiUser.InstallMode"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" \
    '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" \
    '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  !searchparse /noerrors "${VERSION}" "" VERSION_MAJOR "." VERSION_MINOR "."
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "VersionMajor" ${VERSION_MAJOR}
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "VersionMinor" ${VERSION_MINOR}
  SectionGetSize 0 $0
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Deletes KEY when it holds neither a subkey nor a value: a parent key
; that the installer may have created, and that nothing else uses.
!macro DeleteKeyIfUnused KEY
  EnumRegKey $0 SHCTX "${KEY}" 0
  EnumRegValue $1 SHCTX "${KEY}" 0
  ${If} $0 == ""
  ${AndIf} $1 == ""
    DeleteRegKey SHCTX "${KEY}"
  ${EndIf}
!macroend

Section "Uninstall"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"

  DeleteRegKey SHCTX "${APPLICATION_KEY}"
  DeleteRegKey SHCTX "${OPEN_WITH_KEY}\tolvane.exe"
  !insertmacro DeleteKeyIfUnused "${OPEN_WITH_KEY}"
  !insertmacro DeleteKeyIfUnused "Software\Classes\*"
  !insertmacro DeleteKeyIfUnused "Software\Classes\Applications"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"

  Delete "$INSTDIR\tolvane.exe"
  Delete "$INSTDIR\tolvane-stats.exe"
  Delete "$INSTDIR\Tolvane.hlp"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
