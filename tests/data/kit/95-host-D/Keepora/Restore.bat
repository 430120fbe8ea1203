@echo off
Edit C:\Keepora\Restore.txt
