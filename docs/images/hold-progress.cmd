@echo off
rem Keeps the progress page up a few seconds for its picture.
for /L %%i in (1,1,400000) do rem
