#!/usr/bin/env bash
# Runs one end-to-end case through the real executable and compares what it did, byte for byte.
#
#   run-case.sh <executable> <case directory> <scratch directory>
#
# A case directory holds the input files (copied into a fresh scratch directory, where the program
# runs, so relative paths such as in.galaxy are what reports show) and these control files:
#   args             the arguments, one per line (absent: the one argument in.galaxy; empty: none)
#   argv0            the name to start the program under (absent: the executable's path)
#   fsize-limit      a file-size limit in blocks of 1024 bytes for the run (ulimit -f)
#   expected.status  the exit status
#   expected.stdout  standard output (absent: must be empty)
#   expected.stderr  standard error (absent: must be empty); the platform's error text between the
#                    last "(" and ")" of a line is written as <text>
#   expected.out     the file named by the second argument after the run
# After the run the scratch directory must hold exactly the input files, plus the output file when
# expected.out is given: no temporary file may be left behind and no other file may appear; and the
# symbolic links among them must still be links.
set -u
exe=$1 case_dir=$2 scratch=$3

fail() { echo "FAIL: $*" >&2; status=1; }

rm -rf "$scratch"
mkdir -p "$scratch/files"
for f in "$case_dir"/* "$case_dir"/.[!.]*; do
  [ -e "$f" ] || continue
  case "$(basename "$f")" in
    args | argv0 | fsize-limit | expected.*) ;;
    *) cp -a "$f" "$scratch/files/" ;;
  esac
done

args=(in.galaxy)
[ -f "$case_dir/args" ] && mapfile -t args <"$case_dir/args"
argv0=$exe
[ -f "$case_dir/argv0" ] && argv0=$(cat "$case_dir/argv0")
limit=unlimited
[ -f "$case_dir/fsize-limit" ] && limit=$(cat "$case_dir/fsize-limit")

cd "$scratch/files" || exit 1
before=$(ls -A | sort)
links_before=$(find . -type l | sort)
(ulimit -f "$limit" && exec -a "$argv0" "$exe" "${args[@]}") \
  >"$scratch/stdout" 2>"$scratch/stderr" </dev/null
actual_status=$?
after=$(ls -A | sort)
links_after=$(find . -type l | sort)

status=0
expected_status=$(cat "$case_dir/expected.status")
[ "$actual_status" = "$expected_status" ] || fail "exit status $actual_status, expected $expected_status"

compare() {  # compare <what> <expected file or empty> <actual file>
  if [ -n "$2" ] && [ -f "$2" ]; then
    cmp "$2" "$3" || { fail "$1 differs"; od -c "$3" | head -40 >&2; }
  elif [ -s "$3" ]; then
    fail "$1 should be empty"; od -c "$3" | head -40 >&2
  fi
}
compare stdout "$case_dir/expected.stdout" "$scratch/stdout"
sed 's/ ([^()]*)$/ (<text>)/' "$scratch/stderr" >"$scratch/stderr.general"
compare stderr "$case_dir/expected.stderr" "$scratch/stderr.general"

expected_files=$before
if [ -f "$case_dir/expected.out" ]; then
  out=${args[1]}
  compare "output file $out" "$case_dir/expected.out" "$out"
  expected_files=$(printf '%s\n%s\n' "$before" "$out" | sed '/^$/d' | sort -u)
fi
[ "$after" = "$expected_files" ] || fail "files after the run: [$after], expected [$expected_files]"
[ "$links_after" = "$links_before" ] || fail "symbolic links after the run: [$links_after], expected [$links_before]"
exit $status
