#!/bin/bash
# SPDX-License-Identifier: MIT
# Runs as a service of the systemd booted in the root that administrator.sh used (its packages
# purged since), once the servers' own units have started them: installs README.Debian's series'
# package again and checks what only a running systemd shows: the receiver's unit as README.Debian
# runs it, in the journal and then into a file, restarted by an upgrade, and stopped and disabled
# by removal. Fails at the first wrong outcome.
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

# Until the receiver of a new process holds the class, SendData finds nobody (0) or the old one.
wait_for_receiver() { # PID
  for _ in $(seq 50); do
    [ "$(ask "$series" receive.fdb "select SendData('orders', 'x') p from rdb\$database;")" = "P $1" ] && return
    sleep 0.1
  done
  fail "tevrak-receive@orders (pid $1) does not hold the class orders"
}

step "tevrak-receive@orders, enabled and started as README.Debian says: SendData reaches it, and its journal lines are tevrak-receive's"
readme_run /tmp/README.Debian "$series" "$series" "A receiver as a service" "1 2"
receiver=$(main_pid)
wait_for_receiver "$receiver"
expect "$series" receive.fdb "select SendData('orders', 'order 44 shipped') p from rdb\$database;" "P $receiver"
for _ in $(seq 50); do journalctl -q -t tevrak-receive -u "$instance" -o cat | grep -qx 'order 44 shipped' && break; sleep 0.1; done
journalctl -q -t tevrak-receive -u "$instance" -o cat | grep -qx 'order 44 shipped' ||
  fail "the journal has no line 'order 44 shipped' under the name tevrak-receive: $(journalctl -q -u "$instance" -o short --no-pager | tail -n 5)"

step "its texts appended to a file instead, as README.Debian says"
readme_run /tmp/README.Debian "$series" "$series" "A receiver as a service" "3 4"
receiver=$(main_pid)
wait_for_receiver "$receiver"
expect "$series" receive.fdb "select SendData('orders', 'order 45 shipped') p from rdb\$database;" "P $receiver"
file=/var/log/tevrak-receive/orders.log
for _ in $(seq 50); do grep -qx 'order 45 shipped' "$file" 2> /dev/null && break; sleep 0.1; done
grep -qx 'order 45 shipped' "$file" || fail "$file does not hold the line 'order 45 shipped': $(tail -n 3 "$file" 2>&1)"
journalctl -q -t tevrak-receive -u "$instance" -o cat | grep -qx 'order 45 shipped' && fail "the text went to the journal too"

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
