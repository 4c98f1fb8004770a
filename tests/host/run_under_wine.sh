#!/bin/sh
# Runs a Windows test program under Wine on a display of its own, large enough for the
# biggest window the tests make, and ends the prefix's Wine processes afterwards so that
# none outlives the display.
set -u
program=$1
shift
xvfb-run --auto-servernum --server-args="-screen 0 2560x1600x24" \
    sh -c 'wine "$@"; status=$?; wineserver --kill; exit $status' sh "$program" "$@"
