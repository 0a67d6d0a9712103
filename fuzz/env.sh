# Settings shared by the fuzz scripts (sourced).
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
base=${ORV_FUZZ_BUILD:-$top/build-fuzz}
targets=(compile run diff bound format)
# Sanitizer reports abort, so that the fuzzers and the replay see them. Huge
# single allocations fail (the interpreter reports "Can't malloc ..."), and a
# runaway process is stopped before it troubles the machine.
export ASAN_OPTIONS=abort_on_error=1:symbolize=0:detect_leaks=0:allocator_may_return_null=1:max_allocation_size_mb=512:hard_rss_limit_mb=3000:handle_abort=1
export UBSAN_OPTIONS=abort_on_error=1:halt_on_error=1:print_stacktrace=1:symbolize=0
export AFL_SKIP_CPUFREQ=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 AFL_NO_AFFINITY=1 AFL_NO_UI=1
export AFL_SKIP_CRASHES=1 AFL_MAP_SIZE=262144
binary() {
  case $1 in
    compile | run | diff) echo "$base-afl/fuzz_$1" ;;
    bound | format) echo "$base-lf/fuzz_$1" ;;
  esac
}
engine() {
  case $1 in
    compile | run | diff) echo afl ;;
    *) echo libfuzzer ;;
  esac
}
