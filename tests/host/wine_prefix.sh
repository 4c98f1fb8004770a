#!/bin/sh
# Creates the Wine prefix named by $WINEPREFIX once, and sets it up for the tests: windows
# that Wine's X11 driver leaves unmanaged, so that closing one does not wait for a window
# manager.
set -eu
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot --init
fi
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null
wineserver --wait
