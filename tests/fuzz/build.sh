#!/usr/bin/env bash
# Builds the libFuzzer target for url::parse (kept out of the CMake build) and a seed corpus
# from the web-platform-tests URL data.
#   tests/fuzz/build.sh [out-dir]          (default: build/fuzz)
#   out-dir/url_fuzz -max_len=256 out-dir/corpus
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$root/build/fuzz}
mkdir -p "$out/corpus"

# shellcheck disable=SC2046  # pkg-config prints several words on purpose
clang++-14 -std=c++2b -g -O1 -fno-omit-frame-pointer \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$root" "$root"/url/*.cpp "$root/tests/fuzz/url_fuzz.cpp" \
    $(pkg-config --cflags --libs icu-uc) -o "$out/url_fuzz"

# One seed per case: the input alone, or "base\ninput" when the case has a base.
python3 - "$root/tests/unit/data/wpt/urltestdata.json" "$out/corpus" <<'PY'
import json, pathlib, sys
cases = [c for c in json.load(open(sys.argv[1], encoding="utf-8")) if isinstance(c, dict)]
corpus = pathlib.Path(sys.argv[2])
for i, c in enumerate(cases):
    seed = c["input"] if c.get("base") is None else c["base"] + "\n" + c["input"]
    (corpus / f"wpt-{i:04d}").write_bytes(seed.encode("utf-8", "surrogatepass"))
PY
echo "built $out/url_fuzz with $(ls "$out/corpus" | wc -l) seeds"
