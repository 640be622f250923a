#!/usr/bin/env python3
"""Many players at once on sqx over ssh, on this machine only (127.0.0.1).

Sets up a players' account and a private sshd with scripts/host-ssh and the
kit in dist/ssh, unchanged, then for each count of players starts that many
`ssh -tt` clients, each on a pseudo-terminal of its own and from an address
of its own on the loopback (127.1.x.y), a few milliseconds apart. Each
plays a scripted visit: the splash screens, the menu, the instructions, a
new game through the briefing and the first call (a key
whenever the game waits), moves in room 1, Escape, and then half of them
quit from the menu and half are killed (their games wait 5 s in their
session holders, then end). Prints, per count: how many reached the menu and
the room and finished, the server's memory per player (PSS of sshd's, the
session holder's (tmux) and the game's processes, while all are playing), the server's CPU
per player-second, connect -> menu (median, p95), key -> screen (median, p95:
a move's key to the first byte of its answer), and the processes left after.

With --cluster the players go through HAProxy (dist/haproxy/haproxy.cfg, only
its log and server lines changed) onto two hosts, each an sshd with the kit
set up by host-ssh --balancer in a network namespace of its own, as the
cluster tests make them; each player connects from an address of its own on
the balancer namespace's loopback, and scanners beside them open connections
that never log in from four addresses of their own. The table then also
gives the games per host and what the scanners got.

Run as root (it makes an account): scripts/bench-ssh [--players 50,200,800].
"""

import argparse
import ctypes
import errno
import fcntl
import os
import pwd
import resource
import selectors
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
HOST_SSH = os.path.join(HERE, "..", "scripts", "host-ssh")

MENU = b"Starring"
INSTRUCTIONS = b"I N S T R U C T I O N S"
ROOM = b"Current"
GOODBYE = b"Thank you for playing"
ASK_CURSOR = b"\x1b[6n"
# Room 1 from its start: down and up again, each a move that changes the screen.
MOVES = b"ki" * 10
QUIET = 0.4          # the game waits for a key once it has sent nothing this long
TO_MENU = 60.0       # bounds that turn a hang into a failure
TO_ROOM = 180.0
TO_ANSWER = 10.0
PLAYER_TIME = 300.0  # a whole visit, at most
PR_SET_CHILD_SUBREAPER = 36
# A killed player's game waits this long in its session holder (host-ssh
# --wait) before it ends; the round waits for that before it counts what is left.
WAIT = 5


# ------------------------------------------------------------- the server

def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Server:
    """The account and a private sshd, as in the ssh tests."""

    def __init__(self, game):
        self.account = "sqxbench-%d" % os.getpid()
        self.dir = tempfile.mkdtemp(prefix=self.account + ".")
        os.chmod(self.dir, 0o755)
        self.sshd = None
        self.sshds = []
        self.clients = set()
        try:
            self._install(game)
            self._start()
        except BaseException:
            self.stop()
            raise

    def _install(self, game, host_ssh_options=()):
        d = self.dir
        shutil.copy(game, d + "/sqx")
        os.chmod(d + "/sqx", 0o755)
        os.mkdir(d + "/sshd_config.d")
        subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", d + "/host_key"],
                       check=True)
        with open(d + "/sshd_config", "w") as f:
            # Debian's sshd_config less its comments, then this server's lines.
            f.write("Include %s/sshd_config.d/*.conf\n"
                    "KbdInteractiveAuthentication no\nUsePAM yes\nX11Forwarding yes\n"
                    "PrintMotd no\nAcceptEnv LANG LC_*\n"
                    "Subsystem sftp /usr/lib/openssh/sftp-server\n\n"
                    "HostKey %s/host_key\nAllowUsers %s\n" % (d, d, self.account))
        subprocess.run([HOST_SSH, "--account", self.account, "--game", d + "/sqx",
                        "--lib", d + "/lib", "--home", d + "/home",
                        "--conf-dir", d + "/sshd_config.d", "--sshd-config", d + "/sshd_config",
                        "--wait", str(WAIT)]
                       + list(host_ssh_options), check=True, stdout=subprocess.DEVNULL)
        self.uid = pwd.getpwnam(self.account).pw_uid

    def _start(self):
        for _ in range(5):
            self.port = free_port()
            if self._start_sshd("", "127.0.0.1", self.port):
                return
        raise RuntimeError("sshd did not start")

    def _start_sshd(self, netns, address, port):
        """One more sshd for the account, on `address` in namespace `netns`."""
        n = len(self.sshds)
        log = "%s/sshd-%d.log" % (self.dir, n)
        if os.path.exists(log):
            os.remove(log)
        prefix = ["/usr/sbin/ip", "netns", "exec", netns] if netns else []
        sshd = subprocess.Popen(prefix + ["/usr/sbin/sshd", "-D", "-f", self.dir + "/sshd_config",
                                          "-E", log, "-o", "ListenAddress " + address,
                                          "-o", "PidFile %s/sshd-%d.pid" % (self.dir, n),
                                          "-p", str(port)],
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and sshd.poll() is None:
            if os.path.exists(log) and "Server listening" in open(log).read():
                self.sshds.append(sshd)
                self.sshd = self.sshds[0]
                return True
            time.sleep(0.02)
        if sshd.poll() is None:
            sshd.kill()
        sshd.wait()
        return False

    @staticmethod
    def source(index):
        """Each player's own address on the loopback (127.1.x.y), as players
        on the internet have one each: the kit limits games and unfinished
        logins per address."""
        return "127.1.%d.%d" % (index // 250, index % 250 + 1)

    def client_argv(self, index):
        return ["ssh", "-tt", "-F", "/dev/null", "-o", "StrictHostKeyChecking=no",
                "-o", "UserKnownHostsFile=/dev/null", "-o", "LogLevel=ERROR",
                "-o", "ConnectTimeout=30", "-b", self.source(index), "-p", str(self.port),
                self.account + "@127.0.0.1"]

    def listener_pids(self):
        return {sshd.pid for sshd in self.sshds}

    def games_per_host(self):
        counts = []
        for sshd in self.sshds:
            found = self.descendants({sshd.pid})
            counts.append(sum(1 for pid in found if comm(pid) == "sqx"))
        return counts

    def descendants(self, roots):
        parents = {}
        for name in os.listdir("/proc"):
            if name.isdigit():
                try:
                    stat = open("/proc/%s/stat" % name).read()
                    parents[int(name)] = int(stat[stat.rfind(")") + 2:].split()[1])
                except (OSError, ValueError):
                    pass
        found = set(roots)
        grew = True
        while grew:
            grew = False
            for pid, parent in parents.items():
                if parent in found and pid not in found:
                    found.add(pid)
                    grew = True
        return found - set(roots)

    def processes(self):
        """sshd's descendants and the account's processes: the server's side."""
        listeners = set(self.listener_pids())
        found = listeners | self.descendants(listeners)
        for name in os.listdir("/proc"):
            try:
                if name.isdigit() and os.stat("/proc/" + name).st_uid == self.uid:
                    found.add(int(name))
            except OSError:
                pass
        return found

    def leftovers(self):
        self.reap()
        return sorted(self.processes() - self.listener_pids())

    def reap(self):
        """Ends the zombies of the account that have come to the bench.

        A session's game outlives sshd's process that started it and is
        reaped by init, on some machines late; the bench is the reaper of
        its own descendants' orphans instead (main()), and reaps them as
        init would. Its own clients are left to their Popen."""
        for pid in self.processes():
            try:
                stat = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if stat[0] == "Z" and int(stat[1]) == os.getpid() and pid not in self.clients:
                try:
                    os.waitpid(pid, os.WNOHANG)
                except ChildProcessError:
                    pass

    def stop(self):
        pids = []
        if self.sshds:
            pids = self.leftovers()
        for sshd in self.sshds:
            sshd.terminate()
            try:
                sshd.wait(5)
            except subprocess.TimeoutExpired:
                sshd.kill()
                sshd.wait()
        for pid in pids:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        time.sleep(0.3)
        subprocess.run([HOST_SSH, "--remove", "--account", self.account, "--lib", self.dir + "/lib",
                        "--home", self.dir + "/home", "--conf-dir", self.dir + "/sshd_config.d"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            pwd.getpwnam(self.account)
            subprocess.run(["userdel", "-f", self.account], stderr=subprocess.DEVNULL)
        except KeyError:
            pass
        shutil.rmtree(self.dir, ignore_errors=True)


# ------------------------------------------------------------- the cluster

CLONE_NEWNET = 0x40000000
LIBC = ctypes.CDLL(None, use_errno=True)
BRIDGE = "10.213.0."
BALANCER = BRIDGE + "1"


def ip(*args):
    subprocess.run(["/usr/sbin/ip"] + list(args), check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def in_namespace(ns, work):
    """Runs `work` on a thread that has joined network namespace `ns`."""
    result = []

    def run():
        fd = os.open("/run/netns/" + ns, os.O_RDONLY)
        try:
            if LIBC.setns(fd, CLONE_NEWNET) != 0:
                raise OSError(ctypes.get_errno(), "setns")
        finally:
            os.close(fd)
        result.append(work())
    thread = threading.Thread(target=run)
    thread.start()
    thread.join()
    return result[0] if result else None


class Cluster(Server):
    """Two hosts (sshd with the kit, one account) in network namespaces of
    their own, HAProxy with dist/haproxy in a third, joined by a bridge
    there; the players connect through HAProxy from addresses of their own."""

    def __init__(self, game, hosts=2):
        self.hosts = hosts
        self.namespaces = []
        self.balancer = None
        self.lb = "sqxb%dlb" % os.getpid()
        self.port = 22
        super().__init__(game)

    def _install(self, game, host_ssh_options=()):
        ip("netns", "add", self.lb)
        self.namespaces.append(self.lb)
        ip("-n", self.lb, "link", "set", "lo", "up")
        ip("-n", self.lb, "link", "add", "br0", "type", "bridge")
        ip("-n", self.lb, "addr", "add", BALANCER + "/24", "dev", "br0")
        ip("-n", self.lb, "link", "set", "br0", "up")
        for i in range(self.hosts):
            ns = "sqxb%dh%d" % (os.getpid(), i)
            ip("netns", "add", ns)
            self.namespaces.append(ns)
            ip("-n", ns, "link", "set", "lo", "up")
            ip("-n", self.lb, "link", "add", "h%d" % i, "type", "veth", "peer", "name", "eth0",
               "netns", ns)
            ip("-n", self.lb, "link", "set", "h%d" % i, "master", "br0", "up")
            ip("-n", ns, "addr", "add", "%s%d/24" % (BRIDGE, 11 + i), "dev", "eth0")
            ip("-n", ns, "link", "set", "eth0", "up")
        super()._install(game, ["--balancer", BALANCER])

    def _start(self):
        for i in range(self.hosts):
            if not self._start_sshd("sqxb%dh%d" % (os.getpid(), i), "%s%d" % (BRIDGE, 11 + i), 22):
                raise RuntimeError("sshd %d did not start" % i)
        lines = []
        servers = False
        for line in open(os.path.join(HERE, "..", "dist", "haproxy", "haproxy.cfg")):
            if line.startswith("    log /dev/log"):
                line = "    log stdout format short local0 notice\n"
            elif line.startswith("    server "):
                if servers:
                    continue
                servers = True
                line = "".join("    server game%d %s%d:22\n" % (i, BRIDGE, 11 + i)
                               for i in range(self.hosts))
            lines.append(line)
        with open(self.dir + "/haproxy.cfg", "w") as f:
            f.write("".join(lines))
        self.balancer = subprocess.Popen(
            ["/usr/sbin/ip", "netns", "exec", self.lb, "/usr/sbin/haproxy", "-db",
             "-f", self.dir + "/haproxy.cfg"],
            stdin=subprocess.DEVNULL, stdout=open(self.dir + "/haproxy.log", "w"),
            stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if in_namespace(self.lb, lambda: probe("127.0.0.1")):
                return
            if self.balancer.poll() is not None:
                break
            time.sleep(0.05)
        raise RuntimeError("haproxy did not start: " + open(self.dir + "/haproxy.log").read())

    def client_argv(self, index):
        return ["/usr/sbin/ip", "netns", "exec", self.lb] + super().client_argv(index)

    def start_scanners(self):
        return Scanners(self.lb)

    def stop(self):
        if self.balancer is not None and self.balancer.poll() is None:
            self.balancer.terminate()
            self.balancer.wait()
        super().stop()
        for ns in self.namespaces:
            pids = subprocess.run(["/usr/sbin/ip", "netns", "pids", ns], capture_output=True,
                                  text=True).stdout.split()
            for pid in pids:
                try:
                    os.kill(int(pid), signal.SIGKILL)
                except OSError:
                    pass
            subprocess.run(["/usr/sbin/ip", "netns", "del", ns], stderr=subprocess.DEVNULL)


def probe(source):
    with socket.socket() as s:
        s.bind((source, 0))
        s.settimeout(0.5)
        try:
            s.connect(("127.0.0.1", 22))
            return True
        except OSError:
            return False


class Scanners:
    """Connections that never log in, beside the players: from four
    addresses, 50 new ones a second each held for up to 20 s (as a scanner
    that waits for a login prompt), until stopped, in the balancer's
    namespace. Counts what the balancer let through to an sshd (its greeting
    came) and what it closed at once."""

    SOURCES = ["127.2.0.%d" % i for i in range(1, 5)]
    PER_SECOND = 50
    HOLD = 20.0

    def __init__(self, ns):
        self.ns = ns
        self.stopping = threading.Event()
        self.counts = {"opened": 0, "greeted": 0, "closed at once": 0}
        self.thread = threading.Thread(target=lambda: in_namespace(ns, self.run))
        self.thread.start()

    def run(self):
        held = []   # (socket, opened at, greeted)
        next_open = time.monotonic()
        n = 0
        while not self.stopping.is_set():
            now = time.monotonic()
            while now >= next_open:
                s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                s.setblocking(False)
                s.bind((self.SOURCES[n % len(self.SOURCES)], 0))
                n += 1
                try:
                    s.connect(("127.0.0.1", 22))
                except BlockingIOError:
                    pass
                except OSError:
                    s.close()
                    continue
                held.append([s, now, False])
                self.counts["opened"] += 1
                next_open += 1.0 / self.PER_SECOND
            keep = []
            for entry in held:
                s, opened, greeted = entry
                try:
                    data = s.recv(256)
                    if data.startswith(b"SSH-2.0-") and not greeted:
                        entry[2] = True
                        self.counts["greeted"] += 1
                    if not data:
                        if not entry[2]:
                            self.counts["closed at once"] += 1
                        s.close()
                        continue
                except BlockingIOError:
                    pass
                except OSError:
                    if not entry[2]:
                        self.counts["closed at once"] += 1
                    s.close()
                    continue
                if now - opened > self.HOLD:
                    s.close()
                    continue
                keep.append(entry)
            held = keep
            time.sleep(0.02)
        for s, _, _ in held:
            s.close()
        return None

    def stop(self):
        self.stopping.set()
        self.thread.join()
        return dict(self.counts)


def cpu_seconds(pid):
    try:
        fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError, ValueError):
        return None


def pss_kib(pid):
    try:
        for line in open("/proc/%d/smaps_rollup" % pid):
            if line.startswith("Pss:"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def comm(pid):
    try:
        return open("/proc/%d/comm" % pid).read().strip()
    except OSError:
        return ""


# ------------------------------------------------------------- a player

class Player:
    def __init__(self, index, server, quits):
        self.index = index
        self.quits = quits
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        env = {"PATH": "/usr/bin:/bin", "TERM": "xterm-256color", "LANG": "C.UTF-8"}
        self.started = time.monotonic()
        self.proc = subprocess.Popen(
            server.client_argv(index),
            stdin=slave, stdout=slave, stderr=slave, env=env, start_new_session=True)
        os.close(slave)
        os.set_blocking(self.master, False)
        self.state = "menu"
        self.buffer = b""
        self.last_output = self.started
        self.deadline = self.started + TO_MENU
        self.menu_time = None
        self.key_times = []
        self.key_sent = None
        self.moves_left = len(MOVES)
        self.failure = None
        self.reached_room = False
        self.ended = None

    def send(self, key, now):
        try:
            os.write(self.master, key)
        except OSError:
            pass
        self.buffer = b""
        self.last_output = now

    def output(self, data, now):
        if ASK_CURSOR in data:
            self.send(b"\x1b[1;1R", now)
        self.buffer = (self.buffer + data)[-8192:]
        self.last_output = now
        if self.key_sent is not None:
            self.key_times.append(now - self.key_sent)
            self.key_sent = None

    def fail(self, why):
        self.failure = why
        self.finish()

    def finish(self):
        if self.ended is None:
            self.ended = time.monotonic()
            if self.proc.poll() is None:
                self.proc.kill()

    # One step of the visit; called on output and on every tick.
    def step(self, now):
        if self.ended is not None:
            return
        if self.proc.poll() is not None and self.state != "goodbye":
            return self.fail("the client ended in state " + self.state)
        if now > self.deadline:
            return self.fail("timed out in state " + self.state)
        s = self.state
        if s == "menu" and MENU in self.buffer:
            self.menu_time = now - self.started
            self.go("instructions", b"2", now, TO_ANSWER)
        elif s == "instructions" and INSTRUCTIONS in self.buffer:
            self.go("menu again", b" ", now, TO_ANSWER)
        elif s == "menu again" and MENU in self.buffer:
            self.go("story", b"1", now, TO_ROOM)
        elif s == "story":
            if ROOM in self.buffer:
                self.state = "room"
                self.reached_room = True
                self.last_output = now
            elif now - self.last_output > QUIET:
                self.send(b" ", now)
        elif s == "room" and self.key_sent is None and now - self.last_output > 0.1:
            if self.moves_left > 0:
                key = MOVES[len(MOVES) - self.moves_left:][:1]
                self.moves_left -= 1
                self.send(key, now)
                self.key_sent = now
                self.deadline = now + TO_ANSWER
            else:
                self.go("back at the menu", b"\x1b", now, TO_ANSWER)
        elif s == "back at the menu" and MENU in self.buffer:
            if self.quits:
                self.go("goodbye", b"3", now, TO_ANSWER)
            else:
                self.finish()  # dropped: the client is killed
        elif s == "goodbye" and self.proc.poll() is not None:
            if self.proc.returncode != 0:
                return self.fail("ssh ended with status %d" % self.proc.returncode)
            self.finish()

    def go(self, state, key, now, bound):
        self.state = state
        self.send(key, now)
        self.deadline = now + bound

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        os.close(self.master)


# ------------------------------------------------------------- a round

def percentile(values, fraction):
    if not values:
        return float("nan")
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def play_round(server, count, pace):
    players = []
    selector = selectors.DefaultSelector()
    cpu = {}              # the server's processes' CPU, last seen
    memory = None         # (total KiB, the games' KiB, players) while all play
    spread = []           # games per host then
    scanners = server.start_scanners() if hasattr(server, "start_scanners") else None
    next_start = time.monotonic()
    last_sample = 0.0
    round_end = time.monotonic() + count * pace + PLAYER_TIME + 30
    while time.monotonic() < round_end:
        now = time.monotonic()
        while len(players) < count and now >= next_start:
            player = Player(len(players), server, quits=len(players) % 2 == 0)
            server.clients.add(player.proc.pid)
            players.append(player)
            selector.register(player.master, selectors.EVENT_READ, player)
            next_start += pace
        for key, _ in selector.select(timeout=0.02):
            player = key.data
            try:
                data = os.read(player.master, 65536)
            except OSError:
                data = b""
            if not data:
                selector.unregister(player.master)
                player.step(time.monotonic())
                continue
            player.output(data, time.monotonic())
            player.step(time.monotonic())
        now = time.monotonic()
        for player in players:
            player.step(now)
        if now - last_sample > 0.5:
            last_sample = now
            server.reap()
            for pid in server.processes():
                seconds = cpu_seconds(pid)
                if seconds is not None:
                    cpu[pid] = seconds
            playing = [p for p in players if p.menu_time is not None and p.ended is None]
            if memory is None and len(players) == count and len(playing) == count:
                total = games = holders = 0
                for pid in server.processes() - server.listener_pids():
                    kib = pss_kib(pid)
                    total += kib
                    if comm(pid) == "sqx":
                        games += kib
                    elif comm(pid).startswith("tmux"):
                        holders += kib
                memory = (total, games, count, holders)
                spread = server.games_per_host()
        if len(players) == count and all(p.ended is not None for p in players):
            break
    for player in players:
        if player.ended is None:
            player.fail("still playing when the round ended in state " + player.state)
    for player in players:
        if player.master in selector.get_map():
            selector.unregister(player.master)
        player.close()
    # What is left once the killed players' games have waited, and a second.
    server.clients.clear()
    give_up = time.monotonic() + WAIT + 10
    while server.leftovers() and time.monotonic() < give_up:
        time.sleep(0.2)
    time.sleep(1.0)
    left = server.leftovers()
    for pid in server.processes():
        seconds = cpu_seconds(pid)
        if seconds is not None:
            cpu[pid] = seconds
    listener = 0.0
    for pid in server.listener_pids():
        cpu.pop(pid, None)
        listener += cpu_seconds(pid) or 0.0
    scanned = scanners.stop() if scanners else None
    player_seconds = sum((p.ended or time.monotonic()) - p.started for p in players)
    menu_times = [p.menu_time for p in players if p.menu_time is not None]
    key_times = [t for p in players for t in p.key_times]
    failures = [p for p in players if p.failure]
    return {
        "players": count,
        "menu": len(menu_times),
        "room": sum(1 for p in players if p.reached_room),
        "failed": len(failures),
        "why": sorted({p.failure for p in failures}),
        "pss": memory[0] / memory[2] / 1024 if memory else float("nan"),
        "game_pss": memory[1] / memory[2] / 1024 if memory else float("nan"),
        "holder_pss": memory[3] / memory[2] / 1024 if memory else float("nan"),
        "cpu_ms": 1000 * (sum(cpu.values()) + listener) / player_seconds if player_seconds else 0,
        "cpu_per_player_ms": 1000 * (sum(cpu.values()) + listener) / count,
        "menu_median": statistics.median(menu_times) if menu_times else float("nan"),
        "menu_p95": percentile(menu_times, 0.95),
        "key_median": 1000 * statistics.median(key_times) if key_times else float("nan"),
        "key_p95": 1000 * percentile(key_times, 0.95),
        "left": len(left),
        "left_names": sorted({comm(pid) for pid in left}),
        "seconds": player_seconds / count,
        "spread": spread,
        "scanned": scanned,
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--game", required=True, help="the sqx to serve")
    parser.add_argument("--players", default="50,200,800", help="counts, comma-separated")
    parser.add_argument("--pace", type=float, default=0.02,
                        help="seconds between two clients' starts (0.02)")
    parser.add_argument("--markdown", help="also write the table to this file")
    parser.add_argument("--cluster", action="store_true",
                        help="through HAProxy onto two hosts, with scanners beside the players")
    args = parser.parse_args()
    if os.geteuid() != 0:
        sys.exit("bench-ssh: run it as root: it makes an account and runs sshd")
    counts = [int(n) for n in args.players.split(",")]
    if max(counts) > 2000:
        sys.exit("bench-ssh: at most 2000 players")
    ctypes.CDLL(None).prctl(PR_SET_CHILD_SUBREAPER, 1)
    _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    pty_max = int(open("/proc/sys/kernel/pty/max").read())
    pty_used = int(open("/proc/sys/kernel/pty/nr").read())

    server = Cluster(args.game) if args.cluster else Server(args.game)
    rows = []
    try:
        for count in counts:
            if 2 * count > pty_max - pty_used:
                print("bench-ssh: %d players need %d pseudo-terminals, %d are free "
                      "(kernel.pty.max): skipped" % (count, 2 * count, pty_max - pty_used))
                continue
            print("bench-ssh: %d players..." % count, flush=True)
            rows.append(play_round(server, count, args.pace))
    finally:
        server.stop()

    header = ("| players at once | reached the menu | reached the room | failed | "
              "server memory per player (PSS) | of it, the game | of it, tmux | "
              "server CPU per player-second | "
              "server CPU per player | connect -> menu, median / p95 | key -> screen, median / p95 | "
              "processes left after |")
    lines = [header, "|---" * (header.count("|") - 1) + "|"]
    for r in rows:
        lines.append("| %d | %d | %d | %d | %.2f MiB | %.2f MiB | %.2f MiB | %.2f ms | %.0f ms | "
                     "%.2f / %.2f s | %.2f / %.2f ms | %d |" % (
                         r["players"], r["menu"], r["room"], r["failed"], r["pss"], r["game_pss"],
                         r["holder_pss"],
                         r["cpu_ms"], r["cpu_per_player_ms"], r["menu_median"], r["menu_p95"],
                         r["key_median"], r["key_p95"], r["left"]))
    print()
    print("\n".join(lines))
    for r in rows:
        if r["left_names"]:
            print("%d players: left after: %s" % (r["players"], ", ".join(r["left_names"])))
        if r["why"]:
            print("%d players: failures: %s" % (r["players"], "; ".join(r["why"])))
    print("A visit lasted %s s on average." % ", ".join("%.0f" % r["seconds"] for r in rows))
    for r in rows:
        if r["scanned"] is not None:
            print("%d players through HAProxy: games per host %s while all played; scanners: %s" % (
                r["players"], " / ".join(str(n) for n in r["spread"]),
                ", ".join("%s %d" % kv for kv in r["scanned"].items())))
    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write("\n".join(lines) + "\n")
    return 0 if all(r["failed"] == 0 and r["left"] == 0 for r in rows) else 1


if __name__ == "__main__":
    sys.exit(main())
