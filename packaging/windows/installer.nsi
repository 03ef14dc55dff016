; The per-user Windows installer (docs/shipping.md, "Windows"). package.cmake stages the folder,
; generates the lists of what is installed (install.nsh, uninstall.nsh) and the language files,
; and defines: PRODUCT, VERSION, NUMERIC_VERSION, APP_ID, NAME, VENDOR, HOMEPAGE, ICON,
; OUT_FILE, GENERATED, SIZE_KB and, when the vendor gave a certificate, SIGN (the signing command).
; 64-bit like the launcher: it runs where the launcher can, and sees the registry as it does.
Target amd64-unicode
SetCompressor /SOLID lzma
; Per user: no elevation prompt, everything under the user's own folders and HKCU.
RequestExecutionLevel user
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define EXE "${NAME}.exe"
!define UNINSTALLER "uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP_ID}"
; The WebView2 runtime's client id (Evergreen, stable channel) under EdgeUpdate\Clients.
!define WEBVIEW2_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"

!ifdef SIGN
  ; The installer and the uninstaller it carries are signed as soon as makensis writes them.
  !uninstfinalize '${SIGN} "%1"' = 0
  !finalize '${SIGN} "%1"' = 0
!endif

Name "${PRODUCT}"
OutFile "${OUT_FILE}"
; The user's programs folder (FOLDERID_UserProgramFiles); an earlier install's folder wins.
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${NUMERIC_VERSION}"
VIFileVersion "${NUMERIC_VERSION}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "Instalare ${PRODUCT} ${VERSION}"
VIAddVersionKey /LANG=0 "CompanyName" "${VENDOR}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${VENDOR}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
!define MUI_UNCOMPONENTSPAGE_NODESC
!define MUI_DIRECTORYPAGE_TEXT_TOP "$(InstallFolderHint)"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

; NSIS's Romanian, with the letters the product's own texts do without (generated).
!insertmacro MUI_LANGUAGEEX "${GENERATED}" "Romanian"

LangString WebView2Missing ${LANG_ROMANIAN} "${PRODUCT} are nevoie de Microsoft Edge WebView2 Runtime, care nu este instalat pe acest calculator; fara el aplicatia nu porneste.$\r$\n$\r$\nInstalati WebView2 Runtime (varianta Evergreen) de la Microsoft: https://developer.microsoft.com/microsoft-edge/webview2/$\r$\nApoi porniti ${PRODUCT} din meniul Start.$\r$\n$\r$\nContinuati instalarea?"
LangString InstallFolderHint ${LANG_ROMANIAN} "${PRODUCT} se instaleaza numai pentru dumneavoastra, intr-un dosar din $PROFILE: in alt loc, alti utilizatori ai calculatorului ar putea inlocui fisierele aplicatiei. Alegeti un dosar din $PROFILE."
LangString UserData ${LANG_ROMANIAN} "Sterge si datele mele (setarile si datele ferestrei ${PRODUCT})"

; Sets $0 to the installed WebView2 runtime's version, or to "" when none is registered. Where
; Microsoft says to look on 64-bit Windows: the value "pv" (a version above 0.0.0.0) of the
; runtime's client key, machine-wide in the 32-bit view (WOW6432Node) or for this user.
Function FindWebView2
  SetRegView 32
  ReadRegStr $0 HKLM "SOFTWARE\${WEBVIEW2_CLIENT}" "pv"
  ${If} $0 == "0.0.0.0"
  ${OrIf} $0 == ""
    ReadRegStr $0 HKCU "Software\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  SetRegView default
  ${If} $0 == "0.0.0.0"
    StrCpy $0 ""
  ${EndIf}
FunctionEnd

; Sets $0 to 1 when the install folder is inside the user's profile, else to 0. Elsewhere (such as
; C:\Veltrisca) a new folder inherits the drive's "Authenticated Users: Modify", so other accounts
; could replace the launcher, its DLL or its scripts; inside the profile only the user, the
; system and the administrators may. The folder is compared as the system resolves it (no "..";
; NSIS's own GetFullPathName gives nothing for a folder that does not exist yet).
Function InsideProfile
  StrCpy $0 0
  System::Call 'kernel32::GetFullPathNameW(w "$INSTDIR", i ${NSIS_MAX_STRLEN}, w .r1, p 0) i .r5'
  ${If} $5 = 0
  ${OrIf} $5 >= ${NSIS_MAX_STRLEN}
    Return
  ${EndIf}
  StrLen $2 "$PROFILE\"
  StrCpy $3 $1 $2
  StrLen $4 $1
  ; StrCmp, behind ==, ignores case, as the file system does.
  ${If} $3 == "$PROFILE\"
  ${AndIf} $4 > $2
    StrCpy $0 1
  ${EndIf}
FunctionEnd

; The folder page: Next stays disabled for a folder outside the profile (the page's text says why).
Function .onVerifyInstDir
  Call InsideProfile
  ${If} $0 != 1
    Abort
  ${EndIf}
FunctionEnd

Function .onInit
  ; Silent: a folder outside the profile (/D=, or an earlier install's) ends it with exit status 3,
  ; nothing installed. With pages, the folder page refuses it.
  ${If} ${Silent}
    Call InsideProfile
    ${If} $0 != 1
      SetErrorLevel 3
      Quit
    ${EndIf}
  ${EndIf}
  Call FindWebView2
  ${If} $0 == ""
    ; Silent: a managed deployment may bring the runtime after us, so the install goes on,
    ; unless /REQUIREWEBVIEW2 asks to stop (exit status 2, nothing installed).
    ${If} ${Silent}
      ${GetParameters} $1
      ClearErrors
      ${GetOptions} $1 "/REQUIREWEBVIEW2" $2
      ${IfNot} ${Errors}
        Abort
      ${EndIf}
    ${Else}
      MessageBox MB_YESNO|MB_ICONEXCLAMATION "$(WebView2Missing)" IDYES +2
      Abort
    ${EndIf}
  ${EndIf}
FunctionEnd

Section "-${PRODUCT}"
  !include "${GENERATED}\install.nsh"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${VENDOR}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "${HOMEPAGE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Only the files this installer put there, and the interpreter's caches beside them: the folder
; may be shared with other files, which stay (and keep it).
Section "-un.${PRODUCT}"
  !include "${GENERATED}\uninstall.nsh"
  Delete "$INSTDIR\${UNINSTALLER}"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
SectionEnd

; The user's settings folder and the web view's data: kept unless chosen here, or /REMOVEUSERDATA
; is given to a silent uninstall.
Section /o "un.$(UserData)" USER_DATA
  RMDir /r "$PROFILE\.veltrisca"
  RMDir /r "$LOCALAPPDATA\${APP_ID}"
SectionEnd

; Last, so that whoever waits for the entry to go sees everything else done.
Section "-un.entry"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

Function un.onInit
  ${GetParameters} $1
  ClearErrors
  ${GetOptions} $1 "/REMOVEUSERDATA" $2
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${USER_DATA}
  ${EndIf}
FunctionEnd
