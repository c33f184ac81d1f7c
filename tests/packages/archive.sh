#!/bin/bash
# Runs inside a fresh Debian root with its distribution's Firebird 3.0 server installed, in private
# pid and network namespaces: installs the release archive into that server as its INSTALL.txt
# says for a packaged server, and fails at the first step whose outcome is wrong.
#   archive.sh ARCHIVE   (in /tmp)
set -euo pipefail
cd /tmp
step() { echo "-- $*"; }
fail() { echo "FAILED: $*" >&2; exit 1; }
echo "C library: $(ldd --version | head -n 1)"

step "unpack $1 and copy the modules, as INSTALL.txt says"
tar -xzf "$1"
cd "/tmp/${1%.tar.gz}"
FB=$(echo /usr/lib/*-linux-gnu/firebird/3.0) CONF=/etc/firebird/3.0/firebird.conf
install -D -m 0644 plugins/udr/libtevrak_udr.so "$FB/plugins/udr/libtevrak_udr.so"
install -D -m 0644 UDF/tevrak.so "$FB/UDF/tevrak.so"
install -D -m 0755 bin/tevrak-receive /usr/local/bin/tevrak-receive
install -D -m 0644 man/man1/tevrak-receive.1 /usr/local/share/man/man1/tevrak-receive.1
apt-get install -q -y libib-util > /dev/null
! ldd "$FB/UDF/tevrak.so" | grep 'not found' || fail "tevrak.so lacks a library"
step "allow the UDF folder and start the server"
sed -i 's/^UdfAccess = None$/UdfAccess = Restrict UDF/' "$CONF"
grep -qx 'UdfAccess = Restrict UDF' "$CONF" || fail "$CONF has no line UdfAccess = None"
/etc/init.d/firebird3.0 start
for _ in $(seq 100); do (: < /dev/tcp/localhost/3050) 2> /dev/null && break; sleep 0.1; done

step "declare the functions with each script in a database of its own, and call them"
password=$(. /etc/firebird/3.0/SYSDBA.password && echo "$ISC_PASSWORD")
sql() { isql-fb -q -bail -user SYSDBA -password "$password" "$@"; }
ask() { echo "set list on; $2" | sql "localhost:/var/lib/firebird/3.0/data/$1" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }
/usr/local/bin/tevrak-receive orders > received.txt 2> /dev/null &
receiver=$!
sleep 0.3
kill -0 "$receiver" || fail "tevrak-receive did not start"
for script in tevrak_udr tevrak; do
  echo "create database 'localhost:/var/lib/firebird/3.0/data/$script.fdb' user SYSDBA password '$password';" | sql
  sql -input "sql/$script.sql" "localhost:/var/lib/firebird/3.0/data/$script.fdb"
  answer=$(ask "$script.fdb" "select IncMonth(20241215, 1) m, IntToDateStr(20240131) t,
    SendData('orders', '$script') p from rdb\$database;")
  [ "$answer" = "M 20250115 T 2024-01-31 P $receiver" ] || fail "$script.fdb answered '$answer'"
  echo "$script.fdb: $answer"
done
kill "$receiver"
[ "$(cat received.txt)" = $'tevrak_udr\ntevrak' ] || fail "tevrak-receive printed '$(cat received.txt)'"
/etc/init.d/firebird3.0 stop
echo "archive checks passed"
