#!/usr/bin/env bash
# Lists the mutable process-wide state below the app layer: every writable object
# defined in the layer libraries (nm, sections .bss/.data/.tbss/.tdata) and every
# thread_local in their sources, less the few values a front end sets once at
# start. Prints nothing and exits 0 when there is none else; otherwise prints each
# object found and exits 1.
#   scripts/check-state.sh [BUILD-DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
layers="platform link records device firmware"

# Set once at start, each with why it may be process-wide:
allowed=(
  'Timer()::start'                            # the clock's origin, taken at its first reading
  '(anonymous namespace)::dialogHandler'      # platform/popup: the program's dialogs, installed at start
  '(anonymous namespace)::scriptedHandler'    # platform/popup: a test's or trmctl's answers, installed at start
  '(anonymous namespace)::activeProfile'      # platform/profile: the release profile, chosen at start
  '(anonymous namespace)::threadProfile'      # platform/profile: the same for a thread of the thread tests
  '(anonymous namespace)::installedReport'    # link/link_report: the front end's report, installed at start
  '(anonymous namespace)::terminalReport'     # link/link_report: the default report, which holds nothing
)

is_allowed() {
  local name=$1
  for a in "${allowed[@]}"; do
    [ "$name" = "$a" ] && return 0
  done
  return 1
}

found=0
for layer in $layers; do
  lib="$build/libtrm_$layer.a"
  [ -f "$lib" ] || { echo "check-state: $lib missing (build first)"; exit 2; }
  while IFS='|' read -r name _ _ _ _ _ section _; do
    name=$(echo "$name" | sed 's/ *$//')
    section=$(echo "$section" | tr -d ' ')
    case "$section" in
      .data.rel.ro*) continue ;;
      .bss*|.data*|.tbss*|.tdata*) ;;
      *) continue ;;
    esac
    case "$name" in
      'DW.ref.'*|'guard variable for '*) continue ;;
    esac
    is_allowed "$name" && continue
    echo "$layer: $name [$section]"
    found=1
  done < <(nm -C --defined-only --format=sysv "$lib" 2>/dev/null | grep '|')
done

# thread_local below the app, less the profile of a thread (allowed above).
while IFS= read -r line; do
  case "$line" in
    src/platform/profile.cpp:*threadProfile*) continue ;;
  esac
  echo "$line"
  found=1
done < <(grep -rn 'thread_local' src --include='*.cpp' --include='*.h' | grep -v '^src/app/' | grep -v '^src/trmctl/\|^src/mqtt/' || true)

exit $found
