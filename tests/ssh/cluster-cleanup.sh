#!/bin/sh
# Removes what a cluster test killed before its end left behind: the network
# namespaces named sqxc<PID>... whose test process PID is gone, with the
# processes in them (its HAProxy, sshd and players), then its accounts and
# folders as ssh.cleanup does.
set -u
[ "$(id -u)" -eq 0 ] || exit 0
command -v ip >/dev/null 2>&1 || exit 0
for ns in $(ip netns list 2>/dev/null | awk '{ print $1 }' | grep -E '^sqxc[0-9]+[a-z0-9]+$'); do
    owner=$(echo "$ns" | sed 's/^sqxc\([0-9]*\).*/\1/')
    [ -d "/proc/$owner" ] && continue
    for pid in $(ip netns pids "$ns"); do
        kill -9 "$pid" 2>/dev/null
    done
    ip netns del "$ns"
    rm -rf /tmp/sqxcluster-"$owner"-??????
    echo "cluster.cleanup: removed the namespace $ns, left by a test that did not finish"
done
exec sh "$(dirname "$0")/cleanup.sh"
