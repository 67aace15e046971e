#!/usr/bin/env bash
# scripts/bench.sh's own usage: --help names every benchmark it runs, a bad argument is one line and status 2;
# neither builds nor runs anything.
# Usage: bench_sh.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
bench="$(cd "$1" && pwd)/pocket3d-bench"
script="$(cd "$2" && pwd)/scripts/bench.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$script" --help >"$work/out" 2>"$work/err" || fail "--help: status $?"
[ ! -s "$work/err" ] || fail "--help wrote to stderr: $(cat "$work/err")"
for want in "usage: scripts/bench.sh" --quick "one core" "about" stdout; do
    grep -q -- "$want" "$work/out" || fail "--help does not say '$want': $(cat "$work/out")"
done
# every benchmark family the program holds is described (stage_* for the stages), where it is built
families=$([ -x "$bench" ] && "$bench" --benchmark_list_tests | cut -d/ -f1 | sort -u)
for family in $families; do
    case $family in stage_*) family='stage_\*' ;; esac
    grep -q "^  $family" "$work/out" || fail "--help does not describe $family"
done

# argument | expected start of the one line on stderr
while IFS='|' read -r arg want; do
    "$script" "$arg" >"$work/out" 2>"$work/err"
    status=$?
    [ "$status" -eq 2 ] || fail "'$arg': status $status, want 2"
    [ "$(wc -l <"$work/err")" -eq 1 ] || fail "'$arg': not one line: $(cat "$work/err")"
    grep -q -- "$want" "$work/err" || fail "'$arg': stderr lacks '$want': $(cat "$work/err")"
    grep -q -- "usage: scripts/bench.sh \[--quick\]" "$work/err" || fail "'$arg': no usage: $(cat "$work/err")"
    [ ! -s "$work/out" ] || fail "'$arg': wrote to stdout"
done <<'CASES'
--bogus|unknown argument '--bogus'
-q|unknown argument '-q'
quick|unknown argument 'quick'
--benchmark|unknown argument '--benchmark'
CASES
echo "bench_sh: all checks passed"
