; The Windows installer of the talvik meter tools (Debian's makensis).
;   makensis -INPUTCHARSET UTF8 -DVERSION=x.y.z -DSTAGE=<staged files> -DOUTFILE=<setup.exe> talvik.nsi
; Silent install: setup.exe /S
Unicode true
; A 64-bit installer for 64-bit programs (and Wine64 runs it without a 32-bit part).
Target amd64-unicode
Name "ТАЛВИК ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\talvik"
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\talvik"
; The programs' fixed root; the reports go to its arc folder.
!define ROOT "C:\talvik"
!define MENU "$SMPROGRAMS\ТАЛВИК"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "talvik"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  CreateDirectory "${ROOT}\arc"
  CreateDirectory "${MENU}"
  CreateShortcut "${MENU}\Архив ТАЛВИК.lnk" "$INSTDIR\talvarc.exe"
  CreateShortcut "${MENU}\Настройка GSM модемов.lnk" "$INSTDIR\modemprep.exe"
  CreateShortcut "${MENU}\Руководство оператора.lnk" "$INSTDIR\guide.ru.html"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "ТАЛВИК ${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
SectionEnd

; The reports in C:\talvik\arc are the operator's: the uninstaller leaves them.
Section "Uninstall"
  SetShellVarContext all
  Delete "${MENU}\Архив ТАЛВИК.lnk"
  Delete "${MENU}\Настройка GSM модемов.lnk"
  Delete "${MENU}\Руководство оператора.lnk"
  RMDir "${MENU}"
  RMDir /r "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
