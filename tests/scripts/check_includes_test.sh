#!/usr/bin/env bash
# The include check on small fixture trees: a tree whose includes all point down
# passes; each wrong-way include (sideways, up, through "..", from a form
# description) fails and is named with its file and line.
# Usage: check_includes_test.sh PATH/TO/check-includes
set -uo pipefail
check="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# A tree with one file per layer the cases touch, every include pointing down.
makeTree() {
  local t="$1"
  mkdir -p "$t"/platform/{types,com,win,vcl,dshow/devices/sim,dshow/base} "$t"/vcap "$t"/measure "$t"/app/forms
  echo '#pragma once' >"$t/platform/types/guid.h"
  echo '#pragma once' >"$t/platform/types/bitmap_header.h"
  printf '#pragma once\n#include "platform/types/guid.h"\n' >"$t/platform/com/unknown.h"
  printf '#pragma once\n#include "platform/types/guid.h"\n' >"$t/platform/win/messages.h"
  printf '#pragma once\n#include "platform/types/bitmap_header.h"\n#include "canvas.h"\n' >"$t/platform/vcl/dib.h"
  printf '#pragma once\n#include "platform/win/messages.h"\n#include <QWidget>\n' >"$t/platform/vcl/canvas.h"
  printf '#pragma once\n#include "platform/types/guid.h"\n' >"$t/platform/dshow/devices/device.h"
  printf '#include "../device.h"\n' >"$t/platform/dshow/devices/sim/simulated.cpp"
  printf '#pragma once\n#include "platform/com/unknown.h"\n#include "platform/dshow/devices/device.h"\n' \
    >"$t/platform/dshow/base/pin.h"
  printf '#include "platform/dshow/base/pin.h"\n#include "platform/vcl/dib.h"\n' >"$t/vcap/VCap.cpp"
  printf '#include "platform/vcl/dib.h"\n#include "ui_Form.h"\n' >"$t/measure/View.cpp"
  printf '#include "vcap/VCap.cpp"\n#include "measure/View.cpp"\n' >"$t/app/Unit1.cpp"
  printf '<ui><customwidgets><customwidget><header>platform/vcl/dib.h</header></customwidget></customwidgets></ui>\n' \
    >"$t/app/forms/Unit1.ui"
}

expectPass() {
  local name="$1" out
  if ! out="$(bash "$check" "$work/$name" 2>&1)"; then
    echo "FAIL $name: a tree whose includes point down was refused:"; echo "$out"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

# Adds one line to a file of a fresh tree and expects the check to name it.
expectRefused() {
  local name="$1" file="$2" line="$3" where="$4" out rc
  makeTree "$work/$name"
  mkdir -p "$(dirname "$work/$name/$file")"
  echo "$line" >>"$work/$name/$file"
  out="$(bash "$check" "$work/$name" 2>&1)"
  rc=$?
  if [[ $rc -ne 1 || "$out" != *"$file:$where:"* ]]; then
    echo "FAIL $name: exit $rc, expected 1 and a report at $file:$where; got:"; echo "$out"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

makeTree "$work/good"
expectPass good

# The leak that started this: the toolkit's bitmap header taken from the media framework.
expectRefused vcl-sideways-to-dshow platform/vcl/dib.h '#include "platform/dshow/base/pin.h"' 4
# A device back end reaching up into the framework above it.
expectRefused devices-up-to-dshow platform/dshow/devices/device.h '#include "platform/dshow/base/pin.h"' 3
# The platform reaching the program above it, written relative to the file.
expectRefused win-up-relative platform/win/messages.h '#include "../../vcap/VCap.cpp"' 3
# Two program folders side by side.
expectRefused measure-sideways-to-vcap measure/View.cpp '#include "vcap/VCap.cpp"' 3
# The lowest layer includes nothing of the project.
expectRefused types-up-to-com platform/types/guid.h '#include <platform/com/unknown.h>' 2
# A form description whose custom widget header lies above the form's folder.
expectRefused ui-header-up measure/forms/View.ui '<header>app/Unit1.cpp</header>' 1
# A folder outside the table (tests) is no layer's to include.
mkdir -p "$work/outside/tests/support"
makeTree "$work/outside"
echo '#pragma once' >"$work/outside/tests/support/helper.h"
echo '#include "tests/support/helper.h"' >>"$work/outside/platform/vcl/canvas.h"
if bash "$check" "$work/outside" >/dev/null 2>&1; then
  echo "FAIL outside: an include of tests/ from the toolkit passed"; failures=$((failures + 1))
else
  echo "ok   outside"
fi

[[ $failures -eq 0 ]] && echo "all include-check cases pass" || echo "$failures case(s) failed"
exit $((failures > 0))
