; The Windows setup program of Tolvane and its uninstaller, built by
; scripts/package-windows in two steps:
;   makensis -DVERSION=1.2.0 -DFILES=folder -DUNINSTALLER_OUT=uninstall-maker.exe tolvane.nsi
; makes a program that only writes the uninstaller (to the path it is given
; with /D=), run once under Wine; then
;   makensis -DVERSION=1.2.0 -DFILES=folder -DOUTFILE=setup.exe tolvane.nsi
; makes the setup program, which installs that uninstaller as it is. So the
; uninstaller carries its own version resource and caption.
; FILES holds tolvane.exe, tolvane-stats.exe, Tolvane.hlp, tolvane.ico and,
; for the second step, uninstall.exe.
;
; It installs for the current user (into the user's Programs folder, never
; asking for elevation) or for all users (into Program Files, asking for
; elevation only then), with /CurrentUser or /AllUsers on the command line
; or through its first page; /S runs it without a window. Tolvane is
; installed in one mode at a time: while it is installed in the other mode,
; the setup program says so and changes nothing (silently, it ends with
; status 2). It adds a Start menu shortcut, offers Tolvane under "Open with"
; for every file without becoming any file type's default, and registers the
; uninstaller in the list of installed programs, which removes every file
; and key it added, and the copy of the help file that the program shows.
Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel user

!ifndef VERSION | FILES
  !error "makensis -DVERSION=... -DFILES=... (-DOUTFILE=... | -DUNINSTALLER_OUT=...) tolvane.nsi"
!endif

!define PRODUCT "Tolvane"
!define PUBLISHER "The Tolvane developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tolvane"
!define APPLICATION_KEY "Software\Classes\Applications\tolvane.exe"
!define OPEN_WITH_KEY "Software\Classes\*\OpenWithList\tolvane.exe"
; The copy of the help file that tolvane.exe shows, in the user's temporary folder.
!define HELP_COPY "Tolvane Help.htm"
; The status of a setup that stops because Tolvane is installed in the other mode.
!define STATUS_OTHER_MODE 2
; The status of an install for all users that may not be made.
!define STATUS_NOT_ALLOWED 3

Name "${PRODUCT} ${VERSION}"
BrandingText "${PRODUCT} ${VERSION}"

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include nsDialogs.nsh

!define MUI_ICON "${FILES}/tolvane.ico"
!define MUI_UNICON "${FILES}/tolvane.ico"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "Copyright 2026 ${PUBLISHER}. All rights reserved."

; CurrentUser or AllUsers.
Var Mode
; Where Tolvane is installed for the current user and for all users ("" where not).
Var CurrentUserLocation
Var AllUsersLocation
; "1" when this process may write for all users (an administrator's
; elevated process).
Var Elevated

; Reads the installed places and whether this process is elevated.
!macro ReadInstalls
  ReadRegStr $CurrentUserLocation HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ReadRegStr $AllUsersLocation HKLM "${UNINSTALL_KEY}" "InstallLocation"
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 == "Admin"
    StrCpy $Elevated 1
  ${Else}
    StrCpy $Elevated 0
  ${EndIf}
!macroend

; The registry root and the shell folders of $Mode.
!macro UseMode
  ${If} $Mode == "AllUsers"
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
!macroend

!ifdef UNINSTALLER_OUT
; ---- The program that writes the uninstaller ---------------------------------
OutFile "${UNINSTALLER_OUT}"
UninstallCaption "${PRODUCT} ${VERSION} Uninstall"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} uninstaller"
VIAddVersionKey "OriginalFilename" "uninstall.exe"
VIAddVersionKey "InternalName" "uninstall"
SilentInstall silent

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section
  WriteUninstaller "$INSTDIR\uninstall.exe"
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

Function un.onInit
  !insertmacro ReadInstalls
  ; The mode of the install this uninstaller belongs to: the one whose
  ; entry names its folder (the entry's command gives it too).
  ${un.GetParameters} $R0
  ClearErrors
  ${un.GetOptions} $R0 "/AllUsers" $R1
  ${IfNot} ${Errors}
    StrCpy $Mode "AllUsers"
  ${ElseIf} $AllUsersLocation == $INSTDIR
  ${AndIf} $CurrentUserLocation != $INSTDIR
    StrCpy $Mode "AllUsers"
  ${Else}
    StrCpy $Mode "CurrentUser"
  ${EndIf}
  ${If} $Mode == "AllUsers"
  ${AndIf} $Elevated != 1
    ; Removing an install for all users needs an administrator: asked
    ; for now, by this same uninstaller started again.
    ${If} ${Silent}
      SetErrorLevel ${STATUS_NOT_ALLOWED}
      Quit
    ${EndIf}
    ClearErrors
    ExecShell "runas" '"$EXEPATH"' '/AllUsers _?=$INSTDIR'
    Quit
  ${EndIf}
  !insertmacro UseMode
FunctionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"

  DeleteRegKey SHCTX "${APPLICATION_KEY}"
  DeleteRegKey SHCTX "${OPEN_WITH_KEY}"
  !insertmacro DeleteKeyIfUnused "Software\Classes\*\OpenWithList"
  !insertmacro DeleteKeyIfUnused "Software\Classes\*"
  !insertmacro DeleteKeyIfUnused "Software\Classes\Applications"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"

  ; What the program may have left: the help file's copy, should it have
  ; ended without removing it.
  Delete "$TEMP\${HELP_COPY}"

  Delete "$INSTDIR\tolvane.exe"
  Delete "$INSTDIR\tolvane-stats.exe"
  Delete "$INSTDIR\Tolvane.hlp"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd

!else
; ---- The setup program -------------------------------------------------------
!ifndef OUTFILE
  !error "makensis -DVERSION=... -DFILES=... -DOUTFILE=... tolvane.nsi"
!endif
OutFile "${OUTFILE}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey "OriginalFilename" "tolvane-${VERSION}-setup.exe"
VIAddVersionKey "InternalName" "setup"

; The mode page's radio buttons.
Var ModePageCurrentUser
Var ModePageAllUsers
; "1" when the mode came from the command line: the mode page is skipped.
Var ModeGiven

Page custom ModePage ModePageLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
; "Run Tolvane" is offered only where it would not run elevated: when this
; process is not elevated.
!define MUI_FINISHPAGE_RUN "$INSTDIR\tolvane.exe"
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FinishShow
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_LANGUAGE "English"

; The install of the other mode, or "" when Tolvane is not installed in it.
!macro OtherInstall VAR
  ${If} $Mode == "AllUsers"
    StrCpy ${VAR} $CurrentUserLocation
  ${Else}
    StrCpy ${VAR} $AllUsersLocation
  ${EndIf}
!macroend

; Sets $Mode's folders, and its default install folder unless one was given.
!macro SetMode MODE
  StrCpy $Mode "${MODE}"
  !insertmacro UseMode
  ${If} $R9 == ""
    ${If} $Mode == "AllUsers"
      StrCpy $INSTDIR "$PROGRAMFILES\${PRODUCT}"
      ${If} $AllUsersLocation != ""
        StrCpy $INSTDIR $AllUsersLocation
      ${EndIf}
    ${Else}
      StrCpy $INSTDIR "$LOCALAPPDATA\Programs\${PRODUCT}"
      ${If} $CurrentUserLocation != ""
        StrCpy $INSTDIR $CurrentUserLocation
      ${EndIf}
    ${EndIf}
  ${EndIf}
!macroend

; The message that Tolvane is installed in the other mode.
!macro OtherModeMessage LOCATION
  ${If} $Mode == "AllUsers"
    StrCpy $R8 "$(^Name) is installed for you alone, in ${LOCATION}. \
      Uninstall it first (Settings, Apps, or Control Panel, Programs), then install it for all users."
  ${Else}
    StrCpy $R8 "$(^Name) is installed for all users, in ${LOCATION}. \
      Uninstall it first (Settings, Apps, or Control Panel, Programs), or install it for all users again."
  ${EndIf}
!macroend

; Starts this setup program again, elevated, for all users (with the folder
; given on the command line, if one was), and ends this one; stays when the
; user refuses.
Function InstallElevated
  StrCpy $0 "/AllUsers /Elevating"
  ${If} $R9 != ""
    StrCpy $0 "$0 /D=$R9"
  ${EndIf}
  ClearErrors
  ExecShell "runas" '"$EXEPATH"' $0
  ${IfNot} ${Errors}
    Quit
  ${EndIf}
FunctionEnd

Function .onInit
  ; A folder given with /D= wins over the mode's.
  StrCpy $R9 $INSTDIR
  !insertmacro ReadInstalls
  ${GetParameters} $R0
  StrCpy $ModeGiven 0
  ClearErrors
  ${GetOptions} $R0 "/AllUsers" $R1
  ${IfNot} ${Errors}
    StrCpy $ModeGiven 1
    !insertmacro SetMode "AllUsers"
  ${Else}
    ClearErrors
    ${GetOptions} $R0 "/CurrentUser" $R1
    ${IfNot} ${Errors}
      StrCpy $ModeGiven 1
      !insertmacro SetMode "CurrentUser"
    ${ElseIf} $AllUsersLocation != ""
    ${AndIf} $CurrentUserLocation == ""
      ; Installed for all users already: offered again first.
      !insertmacro SetMode "AllUsers"
    ${Else}
      !insertmacro SetMode "CurrentUser"
    ${EndIf}
  ${EndIf}
  ; With no page to choose on (the mode given, or no window), the mode
  ; stands: it is checked here.
  ${If} $ModeGiven == 1
  ${OrIf} ${Silent}
    !insertmacro OtherInstall $R7
    ${If} $R7 != ""
      !insertmacro OtherModeMessage $R7
      MessageBox MB_OK|MB_ICONSTOP $R8 /SD IDOK
      SetErrorLevel ${STATUS_OTHER_MODE}
      Quit
    ${EndIf}
    ${If} $Mode == "AllUsers"
    ${AndIf} $Elevated != 1
      ClearErrors
      ${GetOptions} $R0 "/Elevating" $R1
      ${If} ${Silent}
      ${OrIfNot} ${Errors}
        ; No one to ask (a silent install for all users is started
        ; elevated), or asked already and not given.
        MessageBox MB_OK|MB_ICONSTOP "Installing $(^Name) for all users needs an administrator." /SD IDOK
        SetErrorLevel ${STATUS_NOT_ALLOWED}
        Quit
      ${EndIf}
      Call InstallElevated
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd

Function ModePage
  ${If} $ModeGiven == 1
    Abort
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "Choose Users" "Choose for whom to install $(^NameDA)."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 24u "Install $(^NameDA) for you alone, which needs no \
    administrator, or for every user of this computer, which asks for an administrator."
  Pop $0
  ${NSD_CreateRadioButton} 10u 32u -10u 12u "Just for &me"
  Pop $ModePageCurrentUser
  ${NSD_CreateRadioButton} 10u 48u -10u 12u "For &anyone who uses this computer (all users)"
  Pop $ModePageAllUsers
  ${If} $Mode == "AllUsers"
    ${NSD_Check} $ModePageAllUsers
  ${Else}
    ${NSD_Check} $ModePageCurrentUser
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function ModePageLeave
  ${NSD_GetState} $ModePageAllUsers $0
  ${If} $0 == ${BST_CHECKED}
    !insertmacro SetMode "AllUsers"
  ${Else}
    !insertmacro SetMode "CurrentUser"
  ${EndIf}
  !insertmacro OtherInstall $R7
  ${If} $R7 != ""
    !insertmacro OtherModeMessage $R7
    MessageBox MB_OK|MB_ICONSTOP $R8
    Abort
  ${EndIf}
  ${If} $Mode == "AllUsers"
  ${AndIf} $Elevated != 1
    Call InstallElevated
    Abort
  ${EndIf}
FunctionEnd

Function FinishShow
  ${If} $Elevated == 1
    SendMessage $mui.FinishPage.Run ${BM_SETCHECK} ${BST_UNCHECKED} 0
    ShowWindow $mui.FinishPage.Run ${SW_HIDE}
  ${EndIf}
FunctionEnd

Section "Tolvane"
  SetOutPath "$INSTDIR"
  File "${FILES}/tolvane.exe"
  File "${FILES}/tolvane-stats.exe"
  File "${FILES}/Tolvane.hlp"
  File "${FILES}/uninstall.exe"

  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\tolvane.exe" "" "$INSTDIR\tolvane.exe" 0

  ; "Open with > Tolvane" for any file: the application's own key with its
  ; open command, and an entry in the list that every file type offers.
  ; No file type's default command changes.
  WriteRegStr SHCTX "${APPLICATION_KEY}" "FriendlyAppName" "${PRODUCT}"
  WriteRegStr SHCTX "${APPLICATION_KEY}\DefaultIcon" "" "$INSTDIR\tolvane.exe,0"
  WriteRegStr SHCTX "${APPLICATION_KEY}\shell\open\command" "" '"$INSTDIR\tolvane.exe" "%1"'
  WriteRegStr SHCTX "${OPEN_WITH_KEY}" "" ""

  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tolvane.exe,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallMode" "$Mode"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /$Mode'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /$Mode /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  !searchparse /noerrors "${VERSION}" "" VERSION_MAJOR "." VERSION_MINOR "."
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "VersionMajor" ${VERSION_MAJOR}
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "VersionMinor" ${VERSION_MINOR}
  SectionGetSize 0 $0
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd
!endif
