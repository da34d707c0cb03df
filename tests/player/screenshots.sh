#!/usr/bin/env bash
# Pictures of the main window under Xvfb: ./screenshots.sh <build dir> <output folder>
set -euo pipefail
build=${1:?build dir}
out=${2:?output folder}
QT_QPA_PLATFORM=xcb exec xvfb-run -a -s "-screen 0 640x480x24" \
    "$build/tests/player/vinora_form_screenshots" "$out"
