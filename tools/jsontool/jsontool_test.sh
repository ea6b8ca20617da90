#!/usr/bin/env bash
# Checks jsontool's output lines and exit codes. Usage: jsontool_test.sh PATH/TO/jsontool
set -u
tool="$1"
failures=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

expect() { # expect ARGS-AS-STRING INPUT WANT-LINE WANT-STATUS
    local args="$1" input="$2" want="$3" status="$4"
    local got rc
    got=$(printf '%b' "$input" | $tool $args 2>"$tmp/err")
    rc=$?
    if [[ "$got" != "$want" || $rc != "$status" ]]; then
        echo "FAIL: jsontool $args <<< '$input': got '$got' ($rc), want '$want' ($status)"
        failures=$((failures + 1))
    elif [[ $status == 2 && ! -s "$tmp/err" ]]; then
        echo "FAIL: jsontool $args: no message on stderr"
        failures=$((failures + 1))
    fi
}

expect "parse -" '{"a":[1,2.5,true,null,"x/y"]}' 'ok {"a":[1,2.5,true,null,"x\/y"]}' 0
expect "parse -" '  [1,2,]  junk' 'ok [1,2]' 0
expect "parse --dict -" '{"b":1,"a":2,"b":3}' 'ok {"b":3,"a":2}' 0
expect "parse --dict -" ' {"a":1}' 'error JSONScannerErrorDomain -1' 0
expect "parse -" '{"a":1 "b":2}' 'error JSONScannerErrorDomain -5' 0
expect "parse -" 'xyz' 'ok (none)' 0
expect "parse -" '' 'error JSONDeserializerErrorDomain -1' 0
expect "parse -" '"line\\nbreak\\r"' 'ok "line\nbreak\r"' 0
expect "parse -" '[1e400,-0,0.1]' 'ok [1e999,-0,0.1]' 0
expect "parse --strict -" ' {"a":[1e+5,-0.5E-1]}\n' 'ok {"a":[100000,-0.05]}' 0
expect "parse --strict -" '[1,2,]' 'error JSONScannerErrorDomain -8' 0
expect "parse --strict -" '{"a":1} x' 'error JSONScannerErrorDomain -17' 0
expect "parse --strict --dict -" '[1]' 'error JSONScannerErrorDomain -1' 0
expect "parse --strict -" '"tab\there"' 'error JSONScannerErrorDomain -18' 0
expect "parse --strict -" '' 'error JSONDeserializerErrorDomain -1' 0
expect "parse" '' '' 2
expect "frobnicate x" '' '' 2
expect "parse a b" '' '' 2
expect "parse $tmp/missing.json" '' '' 2
expect "parse $tmp" '' '' 2

printf '{"from":"file"}' > "$tmp/doc.json"
expect "parse --dict $tmp/doc.json" '' 'ok {"from":"file"}' 0
if ! $tool --help | grep -q 'Usage: jsontool parse'; then
    echo "FAIL: --help"
    failures=$((failures + 1))
fi

if ((failures)); then
    echo "$failures failed"
    exit 1
fi
echo "jsontool: all checks passed"
