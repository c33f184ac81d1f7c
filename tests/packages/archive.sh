#!/bin/bash
# SPDX-License-Identifier: MIT
# Runs inside a fresh Debian root with its distribution's Firebird 3.0 server installed, in private
# pid and network namespaces: installs the release archive into that server by running every
# command of its INSTALL.txt exactly as printed there (with /tmp/documented-archive.sh, README.md's
# commands first), then uses it, and fails at the first step whose outcome is wrong.
#   archive.sh ARCHIVE   (in /tmp)
set -euo pipefail
cd /tmp
step() { echo "-- $*"; }
fail() { echo "FAILED: $*" >&2; exit 1; }
echo "C library: $(ldd --version | head -n 1)"
wait_for_server() {
  for _ in $(seq 100); do (: < /dev/tcp/localhost/3050) 2> /dev/null && return; sleep 0.1; done
  fail "the Firebird server does not listen on port 3050"
}

step "unpack $1 and run INSTALL.txt's commands as printed, in one shell, from its folder"
# README.md's commands for the archive unpack it and go into its folder, where install-test gave
# them (tests/docs/commands.py script archive); for another archive, this does.
if [ -f /tmp/documented-archive.sh ]; then
  . /tmp/documented-archive.sh
  [ "$PWD" = "/tmp/${1%.tar.gz}" ] || fail "README.md's archive commands end in $PWD, not in the archive's folder"
else
  tar -xzf "$1"
  cd "/tmp/${1%.tar.gz}"
fi
# Each runs as written (and as a shell would, so that "! ldd ..." fails when a library is
# missing); after the server's restart, the next waits until it listens, as an administrator would.
while IFS= read -r -u 3 command; do
  echo "# $command"
  eval "$command" || fail "INSTALL.txt's command failed: $command"
  case $command in *restart*) wait_for_server ;; esac
done 3< <(bash /tmp/readme-commands INSTALL.txt -) 2>&1 | tee install.log
grep -qw 20240301 install.log || fail "INSTALL.txt's call did not answer 20240301"
grep -qx 'UdfAccess = Restrict UDF' /etc/firebird/3.0/firebird.conf || fail "firebird.conf does not allow the UDF folder"

step "declare the functions with each script in a database of its own, and call them"
password=$(. /etc/firebird/3.0/SYSDBA.password && echo "$ISC_PASSWORD")
sql() { isql-fb -q -bail -user SYSDBA -password "$password" "$@"; }
ask() { echo "set list on; $2" | sql "localhost:/var/lib/firebird/3.0/data/$1" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }
/usr/local/bin/tevrak-receive orders > received.txt 2> /dev/null &
receiver=$!
sleep 0.3
kill -0 "$receiver" || fail "tevrak-receive did not start"
for script in tevrak_udr tevrak_udr_legacy_nulls tevrak; do
  echo "create database 'localhost:/var/lib/firebird/3.0/data/$script.fdb' user SYSDBA password '$password';" | sql
  sql -input "sql/$script.sql" "localhost:/var/lib/firebird/3.0/data/$script.fdb"
  # SaveLog held to /var/log/tevrak by the tevrak.conf that step 4 put beside each module.
  answer=$(ask "$script.fdb" "select IncMonth(20241215, 1) m, IntToDateStr(20240131) t,
    SendData('orders', '$script') p, SaveLog('/var/log/tevrak/$script.log', 'x') i,
    SaveLog('/var/lib/firebird/3.0/data/$script.log', 'x') o from rdb\$database;")
  [ "$answer" = "M 20250115 T 2024-01-31 P $receiver I 0 O -1" ] || fail "$script.fdb answered '$answer'"
  echo "$script.fdb: $answer"
done
kill "$receiver"
[ "$(cat received.txt)" = $'tevrak_udr\ntevrak_udr_legacy_nulls\ntevrak' ] || fail "tevrak-receive printed '$(cat received.txt)'"
/etc/init.d/firebird3.0 stop
echo "archive checks passed"
