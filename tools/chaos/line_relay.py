#!/usr/bin/env python3
"""A serial line that damages what it carries, between the service objects and the simulator.

    line_relay.py --sim PATH --link PATH --modem-dir DIR --sim-modem-dir DIR [--seed N] [--log FILE]
                  [--ready FILE] [--stop FILE]

It opens the simulated printer's pty slave (PATH, the simulator's --link) and makes a pty of
its own whose slave it links at --link (where Wine looks for COM3). Everything is relayed both
ways; in noisy spells (a few seconds at random, between quiet ones) bytes are flipped, dropped,
doubled or inserted and bursts of random noise are sent, in both directions. The modem lines
of its own slave are those of the simulator's (a link in --modem-dir to the simulator's file,
for the preloaded modem-line library). It runs until --stop exists and then writes its counts
to --log (one line "relay ..." per count)."""
import argparse
import os
import random
import select
import termios
import time
import tty


def pty_number(path):
    return int(os.path.realpath(path).rsplit("/", 1)[1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sim", required=True)
    parser.add_argument("--link", required=True)
    parser.add_argument("--modem-dir", required=True)
    parser.add_argument("--sim-modem-dir", required=True)
    parser.add_argument("--seed", type=int, default=int(time.time()))
    parser.add_argument("--log")
    parser.add_argument("--ready")
    parser.add_argument("--stop")
    args = parser.parse_args()
    rng = random.Random(args.seed)

    sim = os.open(args.sim, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    tty.setraw(sim, termios.TCSANOW)
    master, slave = os.openpty()
    tty.setraw(slave, termios.TCSANOW)
    os.set_blocking(master, False)
    slave_path = os.ttyname(slave)
    if os.path.lexists(args.link):
        os.unlink(args.link)
    os.symlink(slave_path, args.link)
    modem = os.path.join(args.modem_dir, "pts%d" % pty_number(slave_path))
    if os.path.lexists(modem):
        os.unlink(modem)
    os.symlink(os.path.join(os.path.abspath(args.sim_modem_dir), "pts%d" % pty_number(args.sim)), modem)
    if args.ready:
        open(args.ready, "w").close()

    counts = {"to printer": 0, "to host": 0, "flipped": 0, "dropped": 0, "doubled": 0, "inserted": 0,
              "noise bursts": 0, "noisy spells": 0}
    noisy_until = 0.0
    quiet_until = time.monotonic() + rng.uniform(1, 4)

    def damage(data):
        out = bytearray()
        for byte in data:
            roll = rng.random()
            if roll < 0.004:
                out.append(byte ^ (1 << rng.randrange(8)))
                counts["flipped"] += 1
            elif roll < 0.008:
                counts["dropped"] += 1
            elif roll < 0.010:
                out += bytes([byte, byte])
                counts["doubled"] += 1
            elif roll < 0.012:
                out += bytes([byte, rng.randrange(256)])
                counts["inserted"] += 1
            else:
                out.append(byte)
        return bytes(out)

    def noise():
        counts["noise bursts"] += 1
        return bytes(rng.randrange(256) for _ in range(rng.randrange(1, 33)))

    pending = {master: bytearray(), sim: bytearray()}  # what waits to be written to each side
    last = time.monotonic()
    while not (args.stop and os.path.exists(args.stop)):
        now = time.monotonic()
        if now >= quiet_until and now >= noisy_until:
            noisy_until = now + rng.uniform(0.5, 4)
            quiet_until = noisy_until + rng.uniform(1, 6)
            counts["noisy spells"] += 1
        noisy = now < noisy_until
        writers = [fd for fd, data in pending.items() if data]
        # What the far side has not taken yet holds the sender back, as a full line would.
        readers = [fd for fd in (master, sim) if len(pending[sim if fd == master else master]) < 4096]
        readable, writable, _ = select.select(readers, writers, [], 0.05)
        for fd in readable:
            try:
                data = os.read(fd, 4096)
            except (BlockingIOError, OSError):
                continue
            to = sim if fd == master else master
            counts["to printer" if fd == master else "to host"] += len(data)
            pending[to] += damage(data) if noisy else data
        if noisy and now - last > 0.2 and rng.random() < 0.3:
            pending[rng.choice([master, sim])] += noise()
            last = now
        for fd in writable:
            try:
                written = os.write(fd, bytes(pending[fd][:4096]))
                del pending[fd][:written]
            except (BlockingIOError, OSError):
                pass
    if args.log:
        with open(args.log, "a") as log:
            for name, count in counts.items():
                log.write("relay %s %d\n" % (name, count))


if __name__ == "__main__":
    main()
