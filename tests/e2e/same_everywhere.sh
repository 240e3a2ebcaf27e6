#!/usr/bin/env bash
# Runs a table of cases through the native keyscript and keyscript-expect and
# through each cross-built pair, and fails unless every case's standard
# output, standard error and exit status are the native build's: byte for
# byte on Linux; on Windows the same lines with every line end CR LF, on
# both streams.
#
#   tests/e2e/same_everywhere.sh NATIVE_KEYSCRIPT TRIPLE...
#
# TRIPLE's binaries are build-TRIPLE/keyscript and keyscript-expect (.exe for
# Windows). Each runs under the emulator its build chose, as CTest runs its
# tests (CMAKE_CROSSCOMPILING_EMULATOR in build-TRIPLE/CMakeCache.txt:
# qemu-user, or wine with the WINEPREFIX of the environment), or directly
# where that is empty (32-bit x86 on a kernel that runs it). The native binary
# is run with the same argv[0] as the target sees, so the usage line must
# match too.
set -uo pipefail  # no -e: a failing status is one of the things compared
native=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
set -f  # the cases' arguments are split on spaces, never globbed

# Where standard output goes, KEYSCRIPT_SEED, then the arguments. "first"
# compares only the first progress line, the pass's count, which is written
# before any key: the reader stops after one byte, so a count of nearly two
# billion costs nothing. Those counts are where x87 arithmetic, with its wider
# intermediates, draws a different count from plain double precision.
cases=(
  "pipe 1 5" "pipe 1 2" "pipe 1 12" "pipe 12345 3"  # the worked examples
  "pipe 1 0" "pipe 1 1" "pipe 1 10" "pipe 1 11"     # empty passes; one or ten deletions
  "pipe 0 1000" "pipe 4294967295 1000"              # the smallest and largest seeds
  "pipe 20261209 40000000"                          # past 2^25 + 7 keys a pass
  "pipe 1 -3" "pipe 1 1952257820" "pipe abc 5"      # refused count and seed
  "pipe 1 1e6" "pipe 1 4294967296" "first 1 99999999999"  # warned counts
  "pipe 1" "pipe 1 5 6" "pipe 1 abc"                # usage failures
  "pipe 1 --help" "pipe 1 --version"
  "full 1 1000000" "closed 1 5"                     # failed writes
  "first 1234892353 1900000033" "first 3060987269 224803744"  # counts that x87
  "first 2717185413 337707131" "first 765064581 548313449"    # arithmetic gets
  "first 3813143941 670217106"                                 # wrong
)

# keyscript-expect cases: a script, then the options. The script is written
# by the native keyscript from a seed and a count, and fed to each build's
# keyscript-expect as it is ("script"), with CR LF line ends ("crlf"), cut
# after BYTES bytes ("cut=BYTES"), or with an "x" added to line LINE
# ("spoil=LINE").
expect_cases=(
  "script 1 1000" "script 1 1000 --multiset --keys" "script 7 0 --keys"
  "script 20261209 3000000"  # long blocks: the fast paths
  "crlf 5 20000 --keys" "cut=100000 5 20000" "cut=99999 5 20000" "spoil=4321 5 20000 --multiset"
  "script 1 5 --unknown" "script 1 5 --help"
)

# feed GENERATOR SEED NUM_KEYS: the script a keyscript-expect case reads.
feed() {
  local generator=$1
  if [ "$generator" = script ]; then
    KEYSCRIPT_SEED=$2 "$native" "$3" 2>/dev/null
    return
  fi
  KEYSCRIPT_SEED=$2 "$native" "$3" 2>/dev/null | case $generator in
    crlf) sed 's/$/\r/' ;;
    cut=*) head -c "${generator#cut=}" ;;
    spoil=*) sed "${generator#spoil=}s/\$/x/" ;;
  esac
}

# Starting a process costs more than most cases' own work, so the harness
# starts no more than it needs: no cat where nothing changes, no cp, no
# subshell to read a file (a target took 8 CPU-s so, and now takes 5).

# with_line_ends LINE_ENDS COMMAND...: COMMAND, its standard input copied to
# its standard output first with every line end made CR LF if LINE_ENDS is
# crlf (in a pipeline: a process of its own).
with_line_ends() {
  if [ "$1" = crlf ]; then
    shift
    sed 's/$/\r/' | "$@"
  else
    shift
    exec "$@"
  fi
}

# as_argv0 ARGV0 PROGRAM ARG...: PROGRAM with ARGV0 as its argv[0], in the
# process this function runs in (a pipeline's or a subshell's).
as_argv0() {
  local argv0=$1
  shift
  exec -a "$argv0" "$@"
}

# run NAME LINE_ENDS CASE COMMAND...: runs CASE with COMMAND and leaves the
# checksum of its standard output in NAME_out, its status in NAME_status
# (the program's own in NAME_raw_status), whether it wrote nothing on either
# stream in NAME_silent, and its standard error in $work/NAME.err, each
# stream with its line ends made CR LF first if LINE_ENDS is crlf.
run() {
  local name=$1 line_ends=$2 output seed args
  read -r output seed args <<<"$3"
  shift 3
  local err=$work/$name.err out="" wrote=0
  # Standard error goes straight to its file unless it is to be changed.
  [ "$output" != first ] && [ "$line_ends" != crlf ] || err=$work/raw.err
  case $output in
    pipe) KEYSCRIPT_SEED=$seed "$@" $args 2>"$err" | with_line_ends "$line_ends" cksum >"$work/out" ;;
    first) KEYSCRIPT_SEED=$seed "$@" $args 2>"$err" | head -c1 | wc -c >"$work/out" ;;
    full) (KEYSCRIPT_SEED=$seed "$@" $args 2>"$err" >/dev/full) ;;
    closed) (KEYSCRIPT_SEED=$seed "$@" $args 2>"$err" >&-) ;;
    expect)
      local generator count options
      read -r generator seed count options <<<"$args"
      feed "$generator" "$seed" "$count" | "$@" $options 2>"$err" | with_line_ends "$line_ends" cksum >"$work/out"
      ;;
  esac
  local statuses=("${PIPESTATUS[@]}") program=0
  # The status of the program under test: the first command, or the second
  # after a feed.
  [ "$output" != expect ] || program=1
  printf -v "${name}_raw_status" %s "${statuses[$program]}"
  printf -v "${name}_status" %s "${statuses[$program]}"
  # Whether the run wrote nothing at all, on either stream: cksum's second
  # field is the length of what it read.
  case $output in
    pipe | expect) read -r out <"$work/out" && read -r _ wrote <<<"$out" ;;
    first) read -r wrote <"$work/out" ;;
  esac
  printf -v "${name}_out" %s "$out"
  if [ "$wrote" -eq 0 ] && [ ! -s "$err" ]; then
    printf -v "${name}_silent" yes
  else
    printf -v "${name}_silent" no
  fi
  if [ "$output" = first ]; then
    # The run ends when the reader goes: by SIGPIPE, or on Windows by a
    # write error with a line of its own. Neither is the case's point.
    printf -v "${name}_status" -
    head -n 1 "$err" | with_line_ends "$line_ends" cat >"$work/$name.err"
  elif [ "$line_ends" = crlf ]; then
    sed 's/$/\r/' <"$err" >"$work/$name.err"
  fi
}

passed=0 failed=0
native_dir=$(dirname "$native")
all_cases=("${cases[@]}")
for c in "${expect_cases[@]}"; do
  all_cases+=("expect - $c")
done
for triple in "$@"; do
  cache=build-$triple/CMakeCache.txt
  [ -f "$cache" ] || { echo "FAIL $triple: no $cache (build it first)"; exit 1; }
  read -r -a runner < <(sed -n 's/^CMAKE_CROSSCOMPILING_EMULATOR:[A-Z]*=//p' "$cache")
  for c in "${all_cases[@]}"; do
    program=keyscript
    [ "${c%% *}" = expect ] && program=keyscript-expect
    binary=build-$triple/$program
    argv0=$binary
    line_ends=as-is under_wine=""
    case $triple in
      *-w64-mingw32)
        binary+=.exe line_ends=crlf under_wine=yes
        argv0=$(winepath -w "$(realpath "$binary")" 2>/dev/null) ;;
    esac
    run native "$line_ends" "$c" as_argv0 "$argv0" "$native_dir/$program"
    run target as-is "$c" "${runner[@]}" "$binary"
    # Now and then, on a loaded machine, wine starts nothing: the run writes
    # not a byte on either stream, and WINEDEBUG=-all hides why. A program
    # that wrote the native build's output once and nothing the next time
    # would still fail here: only a wholly silent run is tried again, once,
    # and the log says so.
    if [ -n "$under_wine" ] && [ "$target_silent" = yes ] && [ "$native_silent" = no ]; then
      echo "again: $triple, case '$c': wrote nothing on either stream (status $target_raw_status)"
      run target as-is "$c" "${runner[@]}" "$binary"
    fi
    differs=()
    [ "$target_out" = "$native_out" ] || differs+=("out: $native_out" "out: $target_out")
    [ "$target_status" = "$native_status" ] || differs+=("status: $native_status" "status: $target_status")
    # Standard error is shown with its line ends made visible.
    cmp -s "$work/target.err" "$work/native.err" ||
      differs+=("err: $(od -An -c "$work/native.err" | head -3)" "err: $(od -An -c "$work/target.err" | head -3)")
    for ((i = 0; i < ${#differs[@]}; i += 2)); do
      echo "FAIL $triple, case '$c': ${differs[i]%%:*} differs from the native build's"
      echo "  native: ${differs[i]#*: }"
      echo "  $triple: ${differs[i + 1]#*: }"
      echo "  (its status: $target_raw_status)"
    done
    if [ ${#differs[@]} -eq 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
  done
  echo "$triple: ${#all_cases[@]} cases run"
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
