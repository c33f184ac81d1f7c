#!/bin/bash
# Runs inside a fresh Debian root with its distribution's Firebird server installed, in private
# pid and network namespaces: does what an administrator does with the package, as README.Debian
# tells, then with the release archive, as its INSTALL.txt tells, and fails at the first step
# whose outcome is wrong.
#   administrator.sh DEB SERIES [ARCHIVE]   (files in /tmp; SERIES: the server's 3.0 or 4.0)
set -euo pipefail
deb=$1 series=$2 archive=${3:-}
cd /tmp
conf=/etc/firebird/$series/firebird.conf
step() { echo "-- $*"; }
fail() { echo "FAILED: $*" >&2; exit 1; }

step "allow the packaged UDF folder, as README.Debian says"
if grep -q '^UdfAccess' "$conf"; then
  sed -i 's/^UdfAccess.*/UdfAccess = Restrict UDF/' "$conf"
else
  echo 'UdfAccess = Restrict UDF' >> "$conf"
fi
conf_sum=$(md5sum < "$conf")

step "start the server with its init script"
"/etc/init.d/firebird$series" start
wait_for_server() {
  for _ in $(seq 100); do (: < /dev/tcp/127.0.0.1/3050) 2> /dev/null && break; sleep 0.1; done
  guard=$(pidof fbguard) || fail "fbguard is not running"
}
wait_for_server
password=$(. "/etc/firebird/$series/SYSDBA.password" && echo "$ISC_PASSWORD")
sql() { isql-fb -q -user SYSDBA -password "$password" "$@"; }
data=localhost:/var/lib/firebird/$series/data

step "apt-get install ./$deb"
apt-get install -y -q "./$deb" > install.log 2>&1 || { cat install.log; fail "apt-get install"; }
cat install.log
grep -q '^tevrak: the UDR module needs no setting; the legacy module tevrak.so needs the line "UdfAccess = Restrict UDF" in '"$conf and a restart" install.log ||
  fail "the installation did not say what the legacy module needs"
[ "$(md5sum < "$conf")" = "$conf_sum" ] || fail "installing changed $conf"
dpkg -L tevrak > package.files

# Each module in a new database of its own, declared with its script over the network; the
# NULL answers tell the modules apart (the legacy module reads a NULL text as empty).
declare_and_call() { # DATABASE SCRIPT QUERY EXPECTED
  echo "create database '$data/$1' user SYSDBA password '$password';" | isql-fb -q
  sql -input "$2" "$data/$1"
  local answer
  answer=$(echo "$3" | sql "$data/$1" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')
  [ "$answer" = "$4" ] || fail "$1: '$3' answered '$answer', not '$4'"
  echo "$1: $answer"
}
step "the UDR module answers"
declare_and_call udr.fdb /usr/share/tevrak/tevrak_udr.sql \
  "set list on; select IncDay(20240131, 30) as d, coalesce(char_length(LeftStr(null, 3)), -1) as n from rdb\$database;" \
  "D 20240301 N -1"
declare_and_call udr-legacy-nulls.fdb /usr/share/tevrak/tevrak_udr_legacy_nulls.sql \
  "set list on; select IncDay(20240131, null) as d, char_length(LeftStr(null, 3)) as n from rdb\$database;" \
  "D 20240131 N 0"
step "restrict SaveLog to /var/log/tevrak in /etc/tevrak/tevrak.conf, as README.Debian says"
install -d -o firebird -g firebird /var/log/tevrak
echo 'SaveLogAccess = Restrict /var/log/tevrak' >> /etc/tevrak/tevrak.conf
step "restart the server, as README.Debian says for the legacy module and tevrak.conf"
"/etc/init.d/firebird$series" restart
wait_for_server
step "the legacy module answers"
declare_and_call legacy.fdb /usr/share/tevrak/tevrak.sql \
  "set list on; select IntToDateStr(20240131) as t, coalesce(char_length(LeftStr(null, 3)), -1) as n from rdb\$database;" \
  "T 2024-01-31 N 0"

step "both modules read /etc/tevrak/tevrak.conf"
for database in udr.fdb legacy.fdb; do
  answer=$(echo "set list on; select SaveLog('/var/log/tevrak/$database.log', 'line') as inside,
    SaveLog('/var/lib/firebird/$series/data/$database.log', 'line') as outside from rdb\$database;" |
    sql "$data/$database" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')
  [ "$answer" = "INSIDE 0 OUTSIDE -1" ] || fail "SaveLog in $database answered '$answer'"
  [ "$(cat "/var/log/tevrak/$database.log")" = $'line\r' ] || fail "$database: no line in /var/log/tevrak"
  [ ! -e "/var/lib/firebird/$series/data/$database.log" ] || fail "$database wrote outside /var/log/tevrak"
done

step "apt-get purge tevrak"
apt-get purge -y -q tevrak
# Every path of the package is gone, unless another package owns it too (the server's folders).
while read -r path; do
  { [ ! -e "$path" ] && [ ! -L "$path" ]; } || dpkg -S "$path" > /dev/null 2>&1 || fail "purge left $path"
done < package.files
[ "$(md5sum < "$conf")" = "$conf_sum" ] || fail "purging changed $conf"

step "the server keeps running"
[ "$(pidof fbguard)" = "$guard" ] || fail "fbguard $guard is gone"
echo "select count(*) from rdb\$database;" | sql "$data/udr.fdb" > /dev/null || fail "the server stopped answering"

if [ -n "$archive" ]; then
  step "install from $archive as its INSTALL.txt says for a packaged server"
  tar -xzf "$archive"
  unpacked=/tmp/${archive%.tar.gz} FB=/usr/lib/x86_64-linux-gnu/firebird/$series
  install -D -m 0644 "$unpacked/plugins/udr/libtevrak_udr.so" "$FB/plugins/udr/libtevrak_udr.so"
  install -D -m 0644 "$unpacked/UDF/tevrak.so" "$FB/UDF/tevrak.so"
  ! ldd "$FB/UDF/tevrak.so" | grep 'not found' || fail "tevrak.so lacks a library"
  "/etc/init.d/firebird$series" restart
  wait_for_server
  for script in tevrak_udr.sql tevrak_udr_legacy_nulls.sql tevrak.sql; do
    declare_and_call "archive-${script%.sql}.fdb" "$unpacked/sql/$script" \
      "set list on; select IncMonth(20241215, 1) as m from rdb\$database;" "M 20250115"
  done
fi
"/etc/init.d/firebird$series" stop
echo "administrator checks passed"
