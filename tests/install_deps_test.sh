#!/usr/bin/env bash
# scripts/install-deps against stand-ins for dpkg-query, apt-get, sudo and id:
# which packages count as missing, who installs them, and what a user without
# root is told.   install_deps_test.sh PATH/TO/install-deps
set -uo pipefail
script="$1"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fake="$tmp/bin"
mkdir "$fake"

# dpkg-query -W -f=FORMAT PKG: the last status of PKG in $FAKE/status, if any
cat >"$fake/dpkg-query" <<'EOF'
#!/usr/bin/env bash
line=$(grep "^${!#} " "$FAKE/status" | tail -n 1)
[ -n "$line" ] || { echo "no packages found matching ${!#}" >&2; exit 1; }
echo "${line#* }"
EOF
# apt-get: logs the call less its quiet and -o options; install marks its
# packages installed unless $FAKE/broken
cat >"$fake/apt-get" <<'EOF'
#!/usr/bin/env bash
[ -t 0 ] && stdin=tty || stdin=notty
args=()
while [ $# -gt 0 ]; do
    case "$1" in -q*) ;; -o) shift ;; *) args+=("$1") ;; esac
    shift
done
echo "${SUDO_LOG:-}frontend=${DEBIAN_FRONTEND:-} $stdin ${args[*]}" >>"$FAKE/apt.log"
[ "${args[0]}" = install ] && [ ! -e "$FAKE/broken" ] || exit 0
for p in "${args[@]:1}"; do
    case "$p" in -*) ;; *) echo "$p install ok installed" >>"$FAKE/status" ;; esac
done
EOF
# sudo -n: works only when $FAKE/sudo exists
cat >"$fake/sudo" <<'EOF'
#!/usr/bin/env bash
[ -e "$FAKE/sudo" ] || exit 1
[ "$1" = -n ] && shift
SUDO_LOG="sudo " exec "$@"
EOF
cat >"$fake/id" <<'EOF'
#!/usr/bin/env bash
echo "$FAKE_UID"
EOF
chmod +x "$fake"/*

everything=$("$script" --list build tests python bench fuzz slurm docs | sed 's/^[a-z]*: //' | tr ' ' '\n')
failures=0

# name | uid | stand-in flags | package:status changes | groups | status | apt-get calls | stderr line ends with
# ("pkg:" drops a package from dpkg's list; flags: sudo works, apt-get install is broken)
u="frontend=noninteractive notty update"
i="frontend=noninteractive notty install -y"
cases=(
"nothing missing|0|||build tests|0||"
"removed package, root|0||tmux:deinstall ok config-files|build tests|0|$u;$i tmux|"
"never installed, sudo|1000|sudo|tmux:|tests|0|sudo $u;sudo $i tmux|"
"no root, no sudo|1000||tmux:,libgtest-dev:|build tests|1||    apt-get install libgtest-dev tmux"
"install does not take|0|broken|tmux:|tests|1|$u;$i tmux|still missing after apt-get: tmux"
"other group's package|0||tmux:|build|0||"
"the docs' browser|0||chromium:|docs|0|$u;$i chromium|"
"group named twice|0||libgtest-dev:unknown ok not-installed|tests tests|0|$u;$i libgtest-dev|"
"unknown group|0|||build doc|2||unknown group 'doc'"
)
for c in "${cases[@]}"; do
    IFS='|' read -r name uid flags changes groups want_status want_apt want_err <<<"$c"
    export FAKE="$tmp/case" FAKE_UID="$uid"
    rm -rf "$FAKE" && mkdir "$FAKE" && : >"$FAKE/apt.log"
    for f in $flags; do touch "$FAKE/$f"; done
    for p in $everything; do echo "$p install ok installed"; done >"$FAKE/status"
    IFS=',' read -ra edits <<<"$changes"
    for e in "${edits[@]}"; do
        grep -v "^${e%%:*} " "$FAKE/status" >"$FAKE/s"; mv "$FAKE/s" "$FAKE/status"
        [ -z "${e#*:}" ] || echo "${e%%:*} ${e#*:}" >>"$FAKE/status"
    done

    # shellcheck disable=SC2086
    CI=true PATH="$fake:$PATH" "$script" $groups >"$FAKE/out" 2>"$FAKE/err" </dev/null
    status=$?
    apt=$(paste -sd';' "$FAKE/apt.log")
    problem=
    [ "$status" = "$want_status" ] || problem+=" status $status, not $want_status;"
    [ "$apt" = "$want_apt" ] || problem+=" apt-get calls '$apt', not '$want_apt';"
    [ ! -s "$FAKE/out" ] || problem+=" wrote to standard output;"
    if [ -n "$want_err" ]; then
        awk -v w="$want_err" 'substr($0, length($0) - length(w) + 1) == w { f = 1 } END { exit !f }' \
            "$FAKE/err" || problem+=" stderr lacks '$want_err';"
    elif [ -z "$want_apt" ] && [ -s "$FAKE/err" ]; then
        problem+=" not quiet;"
    fi
    if [ -n "$problem" ]; then
        echo "FAIL $name:$problem"; sed 's/^/    stderr: /' "$FAKE/err"; failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
done
exit $((failures > 0))
