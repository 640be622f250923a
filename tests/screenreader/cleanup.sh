#!/bin/sh
# Removes what a screen reader test killed before its end left behind: every
# process whose environment names, in SQX_READER_HARNESS, a harness that is
# gone (Xvfb, the buses, speech-dispatcher, orca, the browser or terminal, the
# game), and the harness's folders, /tmp/sqx-reader.PID.*.
set -u
for environ in /proc/[0-9]*/environ; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    owner=$({ tr '\0' '\n' <"$environ"; } 2>/dev/null | sed -n 's/^SQX_READER_HARNESS=\([0-9]*\)$/\1/p')
    [ -n "$owner" ] || continue
    [ -d "/proc/$owner" ] && continue
    kill -9 "$pid" 2>/dev/null && echo "screenreader.cleanup: ended $pid ($(cat "/proc/$pid/comm" 2>/dev/null)), left by harness $owner"
done
for dir in /tmp/sqx-reader.*.*; do
    [ -d "$dir" ] || continue
    owner=${dir#/tmp/sqx-reader.}
    owner=${owner%%.*}
    [ -d "/proc/$owner" ] && continue
    rm -rf "$dir" && echo "screenreader.cleanup: removed $dir"
done
exit 0
