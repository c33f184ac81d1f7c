#!/bin/bash
# SPDX-License-Identifier: MIT
# Runs inside a fresh Debian root with its distribution's Firebird server of each series given
# installed and the packages in the apt repository /tmp/repo, in private pid and network
# namespaces: does what an administrator does, with README.Debian's commands run exactly as
# printed there, and fails at the first step whose outcome is wrong.
#   administrator.sh SERIES...   the first is README.Debian's own
# With /tmp/tevrak_1.0.0-*.deb, also upgrades from that released package; with
# /tmp/documented-debian.sh, first runs the commands of README.md and docs/ for a Debian 12 machine.
set -euo pipefail
cd /tmp
. /tmp/server-calls.sh
primary=$1
# README.Debian as tevrak-common installs it, read from the package: its first command installs it.
readme=/tmp/README.Debian
dpkg-deb --fsys-tarfile /tmp/repo/tevrak-common_*.deb | tar -xO ./usr/share/doc/tevrak-common/README.Debian > "$readme"

step "start the servers with their init scripts, each on its port"
declare -A conf_sum
for series in "$@"; do
  conf_sum[$series]=$(md5sum < "/etc/firebird/$series/firebird.conf")
  eval "$(init_script "$series" "$primary") start"
  wait_for_server "$series"
done
guards=$(pidof fbguard) || fail "fbguard is not running"

# The commands of README.md and docs/ for a Debian 12 machine, where install-test gave them
# (tests/docs/commands.py script debian), in the checkout TEVRAK_CHECKOUT: README.md's install the
# packages from its build/packages/bookworm, docs/firebird-versions.md's convert a database of
# their own from the legacy module to the UDR module. At umask 0002, as below.
touch documented.log
if [ -f /tmp/documented-debian.sh ]; then
  step "Firebird $primary: install as README.md says, then convert a database as docs/firebird-versions.md says"
  (umask 0002 && cd "$TEVRAK_CHECKOUT" && bash -euo pipefail /tmp/documented-debian.sh) > documented.log 2>&1 ||
    { cat documented.log; fail "a command of README.md or docs/ failed"; }
  cat documented.log
  expect "$primary" orders.fdb "select IncDay(20240131, 30) c, coalesce(IncDay(20240131, null), -1) n,
    (select count(*) from rdb\$functions where rdb\$system_flag = 0 and trim(rdb\$engine_name) = 'UDR'
      and trim(rdb\$entrypoint) not like '%!legacy_nulls') u from rdb\$database;" "C 20240301 N -1 U 13"
fi

for series in "$@"; do
  step "Firebird $series: install as README.Debian says"
  # At umask 0002, as a user whose group shares his files works: nothing the packages make is
  # then writable by a group or others.
  (umask 0002 && readme_run "$readme" "$primary" "$series" Installing) > install.log 2>&1 || { cat install.log; fail "installing"; }
  cat install.log
  # README.md's command installed README.Debian's series first, where it ran.
  cat documented.log install.log | grep -q "^firebird$series-tevrak: the UDR module needs no setting; the legacy module tevrak.so needs the line \"UdfAccess = Restrict UDF\" in /etc/firebird/$series/firebird.conf and a restart" ||
    fail "the installation did not say what the legacy module needs"
  [ "$(md5sum < "/etc/firebird/$series/firebird.conf")" = "${conf_sum[$series]}" ] || fail "installing changed firebird.conf"
  for entry in "/etc/tevrak 755 root root" "/etc/tevrak/tevrak.conf 644 root root" "/var/log/tevrak 750 firebird firebird"; do
    [ "$(owned "${entry%% *}")" = "${entry#* }" ] || fail "${entry%% *} is $(owned "${entry%% *}"), not ${entry#* }"
  done
done
dpkg-query -W -f='${Package}\n' | grep tevrak | xargs dpkg -L > package.files

for series in "$@"; do
  step "Firebird $series: the UDR module, declared as README.Debian says"
  readme_run "$readme" "$primary" "$series" "The UDR module: no setting" | tee udr.out
  grep -qw 20240301 udr.out || fail "README.Debian's call did not answer 20240301"
  step "Firebird $series: the legacy module, allowed and declared as README.Debian says"
  readme_run "$readme" "$primary" "$series" "The legacy module: one line in firebird.conf"
  wait_for_server "$series"
  conf_sum[$series]=$(md5sum < "/etc/firebird/$series/firebird.conf")
  step "Firebird $series: every function through both modules, SaveLog held to /var/log/tevrak"
  every_function "$series" example.fdb -1
  every_function "$series" legacy.fdb 0
  step "Firebird $series: the UDR module with the legacy NULL rule, declared by tevrak_udr_legacy_nulls.sql"
  declared_database "$series" legacy-nulls.fdb /usr/share/tevrak/tevrak_udr_legacy_nulls.sql
  expect "$series" legacy-nulls.fdb "select IncDay(20240131, null) d, char_length(LeftStr(null, 3)) n from rdb\$database;" "D 20240131 N 0"
done

step "logrotate: the packages' rule checks, and a rotation leaves SaveLog writing a new file of the name"
logrotate -d /etc/logrotate.d/tevrak-common > logrotate.out 2>&1 || { cat logrotate.out; fail "logrotate -d"; }
! grep -i error logrotate.out || fail "logrotate -d reports an error"
log=/var/log/tevrak/$primary-example.fdb.log
logrotate -f -s /tmp/logrotate.state /etc/logrotate.d/tevrak-common
[ "$(cat "$log.1")" = $'line\r' ] || fail "logrotate did not rotate $log"
expect "$primary" example.fdb "select SaveLog('$log', 'after') s from rdb\$database;" "S 0"
[ "$(cat "$log")" = $'after\r' ] || fail "SaveLog did not start $log anew"

step "with /etc/tevrak deleted by hand the links beside the modules dangle: SaveLog writes nothing"
mv /etc/tevrak /etc/tevrak.deleted
eval "$(init_script "$primary" "$primary") restart"
wait_for_server "$primary"
for database in example.fdb legacy.fdb; do
  expect "$primary" "$database" "select SaveLog('/var/log/tevrak/$database.dangling', 'line') inside,
    SaveLog('/var/lib/firebird/$primary/data/$database.dangling', 'line') outside from rdb\$database;" "INSIDE -1 OUTSIDE -1"
done
mv /etc/tevrak.deleted /etc/tevrak
eval "$(init_script "$primary" "$primary") restart"
wait_for_server "$primary"
guards=$(pidof fbguard)

step "tevrak-receive: SendData's text reaches it, and SendData returns its process id"
tevrak-receive orders --once > received.txt 2> /dev/null &
receiver=$!
sleep 0.3
expect "$primary" example.fdb "select SendData('orders', 'order 42 shipped') p from rdb\$database;" "P $receiver"
wait "$receiver"
[ "$(cat received.txt)" = "order 42 shipped" ] || fail "tevrak-receive printed '$(cat received.txt)'"

step "tevrak-receive@.service: systemd-analyze verify, and its command with a file in its environment file"
unit=$(dpkg -L tevrak-common | grep '/tevrak-receive@.service$')
ln -s "$unit" "${unit%@.service}@orders.service"
systemd-analyze verify --man=no "${unit%@.service}@orders.service" || fail "systemd-analyze verify"
rm "${unit%@.service}@orders.service"
command=$(sed -n 's/^ExecStart=//p' "$unit")
command=${command//%I/orders}
command=${command//'$$'/'$'}
install -d -o nobody /var/log/tevrak-receive
TEVRAK_RECEIVE_FILE=/var/log/tevrak-receive/orders.log setpriv --reuid=nobody --regid=nogroup --clear-groups \
  bash -c "exec $command" 2> /dev/null &
receiver=$!
sleep 0.3
answer=$(ask "$primary" legacy.fdb "select SendData('orders', 'order 43 shipped') p from rdb\$database;")
[ "$answer" != "P 0" ] || fail "the service's receiver does not hold the class"
sleep 0.2
[ "$(cat /var/log/tevrak-receive/orders.log)" = "order 43 shipped" ] || fail "the service's file holds '$(cat /var/log/tevrak-receive/orders.log)'"
kill "$receiver"

step "remove and purge as README.Debian says, while four connections call both modules"
rm -f stop-load
load() { # DATABASE LOG
  while [ ! -e stop-load ]; do ask "$primary" "$1" "select IncDay(20240131, 30) d from rdb\$database;" >> "$2" 2>&1 || true; done
}
for i in 1 2; do load example.fdb "load-udr-$i.log" & load legacy.fdb "load-legacy-$i.log" & done
sleep 1
readme_run "$readme" "$primary" "$primary" "Removing the packages" "1 2"
touch stop-load
wait
# A call answers rightly or fails with the module's error, never with a lost connection.
grep -vh '^D 20240301$' load-*.log | grep -iE 'connection|network|shutdown|^D ' && fail "a call during remove or purge went wrong"
grep -qh '^D 20240301$' load-udr-*.log || fail "no call answered during remove and purge"
step "until the restart, the UDR functions answer"
expect "$primary" example.fdb "select IncDay(20240131, 30) d from rdb\$database;" "D 20240301"
[ "$(pidof fbguard)" = "$guards" ] || fail "a server ended during remove or purge"
readme_run "$readme" "$primary" "$primary" "Removing the packages" 3
for series in "$@"; do wait_for_server "$series"; done
while read -r path; do
  { [ ! -e "$path" ] && [ ! -L "$path" ]; } || dpkg -S "$path" > /dev/null 2>&1 || fail "purge left $path"
done < package.files
[ ! -e /var/log/tevrak ] || fail "purge left /var/log/tevrak"
for series in "$@"; do
  [ "$(md5sum < "/etc/firebird/$series/firebird.conf")" = "${conf_sum[$series]}" ] || fail "purging changed firebird.conf"
done

if ls /tmp/tevrak_1.0.0-*.deb > /dev/null 2>&1; then
  step "the released 1.0.0 package, its tevrak.conf changed by the administrator"
  apt-get install -q /tmp/tevrak_1.0.0-*.deb > /dev/null
  install -d -o firebird -g firebird /srv/logs
  echo 'SaveLogAccess = Restrict /srv/logs' >> /etc/tevrak/tevrak.conf
  admin_sum=$(md5sum < /etc/tevrak/tevrak.conf)
  step "without --force-confold, the conffile question ends apt-get with exit code 100, as README.Debian says"
  status=0
  apt-get install -q "firebird$primary-tevrak" < /dev/null > plain-upgrade.log 2>&1 || status=$?
  [ "$status" = 100 ] || { cat plain-upgrade.log; fail "apt-get install exited with $status, not 100"; }
  step "upgrade as README.Debian says, without a terminal"
  readme_run "$readme" "$primary" "$primary" Upgrading < /dev/null
  wait_for_server "$primary"
  for package in tevrak firebird$primary-tevrak tevrak-common; do
    [ "$(dpkg-query -W -f='${Status} ${Version}' "$package")" = "install ok installed $(dpkg-query -W -f='${Version}' tevrak-common)" ] ||
      fail "$package is not installed at the new version"
  done
  [ "$(md5sum < /etc/tevrak/tevrak.conf)" = "$admin_sum" ] || fail "the upgrade lost the administrator's tevrak.conf"
  step "the administrator's setting holds for both modules"
  for database in example.fdb legacy.fdb; do
    expect "$primary" "$database" "select SaveLog('/srv/logs/$database.log', 'line') a,
      SaveLog('/var/log/tevrak/$database.log', 'line') b from rdb\$database;" "A 0 B -1"
  done
  step "purging the transitional package keeps tevrak.conf, which is tevrak-common's now"
  apt-get purge -q tevrak > /dev/null
  [ "$(md5sum < /etc/tevrak/tevrak.conf)" = "$admin_sum" ] || fail "purging tevrak took the administrator's tevrak.conf"
  [ "$(dpkg -S /etc/tevrak/tevrak.conf)" = "tevrak-common: /etc/tevrak/tevrak.conf" ] || fail "tevrak.conf is not tevrak-common's"
  apt-get purge -q "firebird$primary-tevrak" tevrak-common > /dev/null
  [ ! -e /etc/tevrak ] || fail "purge left /etc/tevrak"
fi

for series in "$@"; do eval "$(init_script "$series" "$primary") stop"; done
echo "administrator checks passed"
