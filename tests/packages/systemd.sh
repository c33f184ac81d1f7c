#!/bin/bash
# SPDX-License-Identifier: MIT
# Runs as a service of the systemd booted in the root that administrator.sh used (its packages
# purged since), once the servers' own units have started them: installs README.Debian's series'
# package again and checks what only a running systemd shows, the receiver's unit in the journal,
# restarted by an upgrade, and stopped and disabled by removal. Fails at the first wrong outcome.
#   systemd.sh SERIES
set -euo pipefail
cd /tmp
. /tmp/server-calls.sh
series=$1 instance=tevrak-receive@orders.service
main_pid() { systemctl show -P MainPID "$instance"; }

step "Firebird $series started by systemd; install firebird$series-tevrak"
systemctl is-active --quiet "firebird$series.service" || fail "systemd did not start firebird$series.service"
wait_for_server "$series"
apt-get -q install "firebird$series-tevrak" > install.log 2>&1 || { cat install.log; fail "installing"; }
declared_database "$series" receive.fdb /usr/share/tevrak/tevrak_udr.sql

step "tevrak-receive@orders, enabled and started: SendData reaches it, and its journal lines are tevrak-receive's"
systemctl enable --now "$instance"
receiver=$(main_pid)
for _ in $(seq 50); do [ "$(ask "$series" receive.fdb "select SendData('orders', 'x') p from rdb\$database;")" != "P 0" ] && break; sleep 0.1; done
expect "$series" receive.fdb "select SendData('orders', 'order 44 shipped') p from rdb\$database;" "P $receiver"
for _ in $(seq 50); do journalctl -q -t tevrak-receive -u "$instance" -o cat | grep -qx 'order 44 shipped' && break; sleep 0.1; done
journalctl -q -t tevrak-receive -u "$instance" -o cat | grep -qx 'order 44 shipped' ||
  fail "the journal has no line 'order 44 shipped' under the name tevrak-receive: $(journalctl -q -u "$instance" -o short --no-pager | tail -n 5)"

step "an upgrade of tevrak-common restarts the running receiver"
apt-get -q install --reinstall tevrak-common > install.log 2>&1 || { cat install.log; fail "reinstalling"; }
systemctl is-active --quiet "$instance" || fail "$instance is not running after the upgrade"
[ "$(main_pid)" != "$receiver" ] || fail "$instance still runs the program of before the upgrade"

step "removal stops the receiver and disables it"
link=/etc/systemd/system/multi-user.target.wants/$instance
[ -L "$link" ] || fail "enabling made no link $link"
apt-get -q remove "firebird$series-tevrak" tevrak-common > remove.log 2>&1 || { cat remove.log; fail "removing"; }
! systemctl is-active --quiet "$instance" || fail "$instance still runs after the removal"
[ ! -L "$link" ] || fail "the removal left the link $link"
apt-get -q purge tevrak-common > /dev/null
echo "systemd checks passed"
