#!/bin/bash
# SPDX-License-Identifier: MIT
# Runs inside a fresh Debian 13 root that has Firebird 3.0's server core and tools alone, with the
# new packages in the apt repository /tmp/repo and the released ones in /tmp/released, in private
# pid and network namespaces: the upgrades an administrator makes with apt-get full-upgrade, each
# of which must keep the machine's server series; and our package before the server's, which
# must still leave /var/log/tevrak to the firebird account. Fails at the first wrong outcome.
set -euo pipefail
cd /tmp
. /tmp/server-calls.sh
new=$(dpkg-deb -f /tmp/repo/tevrak-common_*.deb Version)

# The installed packages of these names (dpkg-query's patterns).
installed() { dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "$@" 2> /dev/null | awk '$1 == "ii" { print $2 }'; }
# Those of a server series, ours among them.
series_packages() { installed "firebird$1*"; }
# No package of SERIES beside those the machine had before, BEFORE (Debian 13's Firebird 3.0 itself
# comes with firebird4.0-common, through Firebird 4.0's libfbclient2).
no_new_series() { # SERIES BEFORE WHAT
  local found
  found=$(comm -13 <(echo "$2") <(series_packages "$1"))
  [ -z "$found" ] || fail "$3 brought Firebird $1's packages: $found"
}
at_new_version() { # PACKAGE...
  for package in "$@"; do
    [ "$(dpkg-query -W -f='${Status} ${Version}' "$package")" = "install ok installed $new" ] ||
      fail "$package is not installed at $new: $(dpkg-query -W -f='${Status} ${Version}' "$package" 2>&1)"
  done
}
upgrade() { # WHAT
  step "apt-get full-upgrade, the new packages offered"
  apt-get -q full-upgrade > upgrade.log 2>&1 || { cat upgrade.log; fail "$1: apt-get full-upgrade"; }
  grep -E '^(Inst|Setting up|Removing|Unpacking) ' upgrade.log || true
}
# shellcheck disable=SC2046  # a package a word
ours_purged() { apt-get -q purge $(installed tevrak tevrak-common 'firebird*-tevrak') > /dev/null; }
restart() { /etc/init.d/firebird3.0 restart > /dev/null; wait_for_server 3.0; }
both_modules_answer() {
  for database in udr.fdb legacy.fdb; do
    expect 3.0 "$database" "select IncDay(20240131, 30) d from rdb\$database;" "D 20240301"
  done
}

before_4=$(series_packages 4.0)
step "our package before the server's, at umask 0002: /etc/tevrak is root's alone, and /var/log/tevrak root's until the server package makes the firebird account, then the account's"
(umask 0002 && apt-get -q install firebird3.0-tevrak) > install.log 2>&1 || { cat install.log; fail "installing firebird3.0-tevrak"; }
! getent passwd firebird > /dev/null || fail "the firebird account is there before the server package"
for entry in "/etc/tevrak 755 root root" "/etc/tevrak/tevrak.conf 644 root root" "/var/log/tevrak 750 root root"; do
  [ "$(owned "${entry%% *}")" = "${entry#* }" ] || fail "${entry%% *} is $(owned "${entry%% *}"), not ${entry#* }"
done
(umask 0002 && apt-get -q install firebird3.0-server) > install.log 2>&1 || { cat install.log; fail "installing firebird3.0-server"; }
[ "$(owned /var/log/tevrak)" = "750 firebird firebird" ] || fail "/var/log/tevrak is $(owned /var/log/tevrak) once the server package came"
no_new_series 4.0 "$before_4" "installing firebird3.0-tevrak"
ours_purged

step "the released 1.0.0 on this Firebird 3.0 machine, both modules declared and answering, SaveLog writing any file"
apt-get -q install /tmp/released/tevrak_1.0.0-1~deb12_amd64.deb > /dev/null
sed -i 's/^#\?UdfAccess = None$/UdfAccess = Restrict UDF/' /etc/firebird/3.0/firebird.conf
/etc/init.d/firebird3.0 start > /dev/null
wait_for_server 3.0
declared_database 3.0 udr.fdb /usr/share/tevrak/tevrak_udr.sql
declared_database 3.0 legacy.fdb /usr/share/tevrak/tevrak.sql
for database in udr.fdb legacy.fdb; do
  expect 3.0 "$database" "select IncDay(20240131, 30) d, SaveLog('/var/lib/firebird/3.0/data/$database-1.0.0.log', 'line') s
    from rdb\$database;" "D 20240301 S 0"
done
upgrade "the upgrade from 1.0.0"
no_new_series 4.0 "$before_4" "the upgrade from 1.0.0"
at_new_version tevrak tevrak-common firebird3.0-tevrak
step "both modules answer at once, and after the restart every function does; tevrak.conf, never edited, now restricts SaveLog, as NEWS.Debian says"
both_modules_answer
restart
every_function 3.0 udr.fdb -1
every_function 3.0 legacy.fdb 0
zcat /usr/share/doc/tevrak/NEWS.Debian.gz | grep -q "^tevrak (1.1.0-" || fail "NEWS.Debian has no entry for 1.1.0, whose setting this upgrade brought"

step "1.1.0 for Debian 12 on this machine (a release upgrade from Debian 12), then the upgrade"
ours_purged
apt-get -q install /tmp/released/*_1.1.0-1~deb12_amd64.deb > /dev/null
restart
both_modules_answer
upgrade "the upgrade from 1.1.0 for Debian 12"
no_new_series 4.0 "$before_4" "the upgrade from 1.1.0 for Debian 12"
at_new_version tevrak tevrak-common firebird3.0-tevrak
restart
both_modules_answer

step "a Firebird 4.0 machine with 1.1.0 for Debian 13, then the upgrade: no Firebird 3.0 package comes"
/etc/init.d/firebird3.0 stop > /dev/null
ours_purged
# Firebird 3.0 and its tools' wrapper, which would otherwise bring Firebird 4.0's tools.
# shellcheck disable=SC2046  # a package a word
apt-get -q purge $(series_packages 3.0) firebird-utils > /dev/null
[ -z "$(series_packages 3.0)" ] || fail "the purge left $(series_packages 3.0)"
apt-get -q install firebird4.0-server-core > /dev/null
apt-get -q install /tmp/released/*_1.1.0-1~deb13_amd64.deb > /dev/null
upgrade "the upgrade from 1.1.0 on a Firebird 4.0 machine"
no_new_series 3.0 "" "the upgrade from 1.1.0 on a Firebird 4.0 machine"
at_new_version tevrak tevrak-common firebird4.0-tevrak
[ -f "$(dpkg -L firebird4.0-tevrak | grep '/plugins/udr/libtevrak_udr.so$')" ] || fail "firebird4.0-tevrak has no UDR module"
echo "upgrade checks passed"
