#!/bin/sh
# Removes what an ssh test killed before its end left behind: the accounts
# named sqxssh-PID or sqxssh-PID-NAME (and their watchers' accounts, NAME-watch) whose test
# process PID is gone, their processes, their
# private sshd (by the pid in its pid file) and their folders in /tmp.
set -u
[ "$(id -u)" -eq 0 ] || exit 0
for account in $(getent passwd | cut -d: -f1 | grep -E '^sqxssh-[0-9]+(-[a-z0-9]+)?(-watch)?$'); do
    owner=${account#sqxssh-}
    owner=${owner%%-*}
    [ -d "/proc/$owner" ] && continue
    case $(getent passwd "$account" | cut -d: -f7) in
    /tmp/"$account"-??????/lib/sqx-ssh-session) ;;
    /tmp/"${account%-watch}"-??????/lib/sqx-ssh-watch)
        # A watchers' account: its processes and itself; its folder goes with the players'.
        for pid in $(ps -u "$account" -o pid= 2>/dev/null); do kill -9 "$pid" 2>/dev/null; done
        sleep 0.2
        userdel -f "$account" 2>/dev/null
        echo "ssh.cleanup: removed $account, left by a test that did not finish"
        continue
        ;;
    *) continue ;;
    esac
    for dir in /tmp/"$account"-??????; do
        for file in "$dir"/sshd*.pid; do
            pid=$(cat "$file" 2>/dev/null) || continue
            [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = sshd ] && kill -9 "$pid"
        done
    done
    uid=$(id -u "$account")
    for pid in $(ps -e -o pid= -o uid= | awk -v uid="$uid" '$2 == uid { print $1 }'); do
        kill -9 "$pid" 2>/dev/null
    done
    sleep 0.2
    userdel -f "$account" 2>/dev/null
    rm -rf /tmp/"$account"-??????
    echo "ssh.cleanup: removed $account, left by a test that did not finish"
done
exit 0
