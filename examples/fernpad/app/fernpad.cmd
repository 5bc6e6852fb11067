@echo off
rem Fernpad: opens today's page of your notebook in Notepad.
setlocal
set NOTES=%APPDATA%\Fernpad
if not exist "%NOTES%" mkdir "%NOTES%"
for /f "tokens=1-3 delims=/.- " %%a in ("%DATE%") do set TODAY=%%a-%%b-%%c
set PAGE=%NOTES%\%TODAY%.txt
if not exist "%PAGE%" copy "%~dp0page-template.txt" "%PAGE%" >nul
start "" notepad.exe "%PAGE%"
