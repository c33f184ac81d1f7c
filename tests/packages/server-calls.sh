#!/bin/bash
# SPDX-License-Identifier: MIT
# Read by the test scripts that run inside a root with Debian's Firebird servers: steps, failures,
# and SQL through a series' server over the network as SYSDBA, with the password Debian keeps.
step() { echo "-- $*"; }
fail() { echo "FAILED: $*" >&2; exit 1; }
# The port Debian gave the series' server: 3050, or another when a second series came.
port() { sed -n 's/^RemoteServicePort *= *//p' "/etc/firebird/$1/service-port.conf" 2> /dev/null | grep . || echo 3050; }
address() { echo "localhost/$(port "$1")"; }
wait_for_server() { # SERIES
  for _ in $(seq 100); do (: < "/dev/tcp/localhost/$(port "$1")") 2> /dev/null && return; sleep 0.1; done
  fail "the Firebird $1 server does not listen on port $(port "$1")"
}
# The series' own file, which its package writes.
# shellcheck source=/dev/null
password() { (. "/etc/firebird/$1/SYSDBA.password" && echo "$ISC_PASSWORD"); }
# A database of its own in the series' data folder, its functions declared by SCRIPT.
declared_database() { # SERIES DATABASE SCRIPT
  local database
  database=$(address "$1"):/var/lib/firebird/$1/data/$2
  echo "create database '$database' user SYSDBA password '$(password "$1")';" | isql-fb -q -bail
  isql-fb -q -bail -user SYSDBA -password "$(password "$1")" -input "$3" "$database"
}
# One statement over the network, its answer on one line ("NAME value NAME value" in list mode).
ask() { # SERIES DATABASE STATEMENT
  echo "set list on; $3" | isql-fb -q -user SYSDBA -password "$(password "$1")" "$(address "$1"):/var/lib/firebird/$1/data/$2" |
    tr -s ' \n' ' ' | sed 's/^ //; s/ $//'
  echo
}
expect() { # SERIES DATABASE STATEMENT ANSWER
  local answer
  answer=$(ask "$1" "$2" "$3")
  [ "$answer" = "$4" ] || fail "Firebird $1, $2: '$3' answered '$answer', not '$4'"
  echo "Firebird $1, $2: $answer"
}

# Every function through a module, in one statement: the calendar and text ones exactly, the
# clocks within their ranges, SaveLog inside and outside the folder tevrak.conf allows, SendData
# to a class nobody holds.
every_function() { # SERIES DATABASE NULL-LENGTH (of LeftStr(NULL, 3): -1 for UDR, 0 legacy)
  local log=/var/log/tevrak/$1-$2.log outside=/var/lib/firebird/$1/data/$2.log
  expect "$1" "$2" "select IncMonth(20240131, 1) a, DecMonth(20240115, 13) b, IncDay(20240131, 30) c,
    DecDay(20240301, 1) d, WeekOfyear(20001231) e, DayOfTwo(20240101, 20230101) f,
    IntToDateStr(20240131) g, LeftStr('abcdef', 3) h, coalesce(char_length(LeftStr(null, 3)), -1) i,
    case when NowDate() between 20240101 and 21000101 then 1 else 0 end j,
    case when NowTime() between 0 and 235959 then 1 else 0 end k, case when GetTick() is null then 0 else 1 end l,
    SaveLog('$log', 'line') m, SaveLog('$outside', 'line') n, SendData('nobody holds this', 'x') o
    from rdb\$database;" \
    "A 20240231 B 20221215 C 20240301 D 20240229 E 54 F -365 G 2024-01-31 H abc I $3 J 1 K 1 L 1 M 0 N -1 O 0"
  [ "$(cat "$log")" = $'line\r' ] || fail "$log does not hold the line"
  [ ! -e "$outside" ] || fail "SaveLog wrote $outside, outside /var/log/tevrak"
}

# README.Debian's commands under TITLE, for SERIES: as printed for PRIMARY, README.Debian's own
# series; for another, with its number and its server's port written in, as README.Debian says.
# Each is shown before it runs (as written: bash -x would show the password), in one shell, which
# stops at the first that fails; each of PRIMARY's is noted in /tmp/readme-commands.run, so that
# a test can tell whether every command of README ran.
readme_run() { # README PRIMARY SERIES TITLE [INDEXES] (1-based command numbers, all when not given)
  local readme=$1 primary=$2 commands script="" command
  shift 2
  commands=$(bash /tmp/readme-commands "$readme" "$2" "$primary" "$1")
  [ "$(port "$1")" = 3050 ] || commands=${commands//localhost:/$(address "$1"):}
  [ "$1" = "$primary" ] || commands=${commands//"service firebird$1 "/"$(init_script "$1" "$primary") "}
  [ -z "${3:-}" ] || commands=$(sed -n "$(printf '%sp;' $3)" <<< "$commands")
  [ "$1" != "$primary" ] || echo "$commands" >> /tmp/readme-commands.run
  while IFS= read -r command; do script+="echo $(printf '%q' "# $command")"$'\n'"$command"$'\n'; done <<< "$commands"
  bash -euo pipefail -c "$script"
}

# The server's init script. The root has no systemd to run Debian's unit, which names the series
# to /usr/sbin/firebird (fbguard --fb-ver): for a second series the environment names it, as the
# unit does, or the guardian would start the newest series' server.
init_script() { # SERIES PRIMARY
  if [ "$1" = "$2" ]; then echo "/etc/init.d/firebird$1"; else echo "FIREBIRD_VERSION=$1 /etc/init.d/firebird$1"; fi
}

# The mode and owners of PATH, as "MODE USER GROUP".
owned() { stat -c '%a %U %G' "$1"; }
