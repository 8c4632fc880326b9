#!/usr/bin/env bash
# Runs one test command against the sanitizer build. Every instrumented process writes what
# AddressSanitizer, LeakSanitizer or UndefinedBehaviorSanitizer find to a file of its own, so a
# finding fails the test even in a process whose exit the test does not look at (a host it
# closes, one it kills after the report was written).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT

export ASAN_OPTIONS="log_path=$reports/asan:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="log_path=$reports/ubsan:print_stacktrace=1:halt_on_error=1:report_error_type=1"

"$@"
status=$?
shopt -s nullglob
found=("$reports"/*)
if [ ${#found[@]} -gt 0 ]; then
  echo "sanitizer reports (${#found[@]}):"
  for report in "${found[@]}"; do
    echo "== $(basename "$report")"
    cat "$report"
  done
  status=1
fi
exit "$status"
