#!/usr/bin/env python3
"""One trm440-mqtt serving a fleet of trm440-sim controllers at 1 Hz.

Starts a mosquitto broker on 127.0.0.1, N simulators on loopback addresses across
127.1.0.2 .. 127.x.y.z (port 4000 each, 250 to a /24), each with a MAC address of
its own, and trm440-mqtt with a configuration listing them all; a mosquitto_sub
records every state and info message, its topic and the time it arrived. Each
controller's info must carry its own simulator's MAC (so a sample is known to come
from that simulator, not from another process on the address), every simulator must
still run at the end, and every controller must deliver a sample each second of the
measured time (the first second allowed): otherwise the missing controllers are
named and the exit status is 1.
After a warm-up it measures, over the run:
  - the service's CPU share (user + system time / wall time, one core = 100 %),
  - its memory (VmRSS at the end, VmHWM peak), and its thread count,
  - the delay from the poll (the sample's timestamp, taken as the poll begins)
    to the message reaching a subscriber, at the median and the 99th percentile.
Nothing leaves loopback.

  bench/mqtt_fleet.sh [BUILD_DIR] [--controllers N] [--duration SECONDS] [--warmup SECONDS]
"""
import argparse
import datetime
import os
import random
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_listening(address, port, timeout=10):
    end = time.time() + timeout
    while time.time() < end:
        try:
            with socket.create_connection((address, port), timeout=0.2):
                return True
        except OSError:
            time.sleep(0.05)
    return False


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks  # utime, stime


def status(pid):
    values = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            values[key] = value.strip()
    return values


def address(i):
    """The i-th simulator's address: 250 hosts per /24, from 127.1.0.2 on."""
    return f"127.{1 + i // 62500}.{(i // 250) % 250}.{2 + i % 250}"


def mac(run, i):
    """Unique to this run and simulator: another run's simulator on an address is told apart."""
    return f"02:{run >> 8:02X}:{run & 0xFF:02X}:{(i >> 16) & 0xFF:02X}:{(i >> 8) & 0xFF:02X}:{i & 0xFF:02X}"


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--controllers", type=int, default=32)
    parser.add_argument("--duration", type=float, default=60)
    parser.add_argument("--warmup", type=float, default=5)
    args = parser.parse_args()
    # Ended by a signal, it still ends what it started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))

    processes = []
    status_code = 1
    work = tempfile.mkdtemp(prefix="mqtt-fleet-")
    try:
        broker_port = free_port()
        with open(f"{work}/mosquitto.conf", "w") as f:
            f.write(f"listener {broker_port} 127.0.0.1\nallow_anonymous true\npersistence false\nuser root\n")
        processes.append(subprocess.Popen(["mosquitto", "-c", f"{work}/mosquitto.conf"],
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        if not wait_listening("127.0.0.1", broker_port):
            sys.exit("mqtt_fleet: the broker did not start")

        config = [f"[broker]\nhost=127.0.0.1\nport={broker_port}\nclient_id=bench\n"]
        names = [f"c{i:04d}" for i in range(args.controllers)]
        run = random.randrange(1 << 16)
        for i, name in enumerate(names):
            processes.append(subprocess.Popen(
                [f"{args.build}/trm440-sim", "--tcp-address", address(i), "--tcp-port", "4000",
                 "--udp-address", "off", "--mac", mac(run, i)],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            config.append(f"[controller {name}]\nhost={address(i)}\ntcp_port=4000\ninterval=1\n")
        sims = processes[1:]
        for i in range(args.controllers):
            if not wait_listening(address(i), 4000):
                sys.exit(f"mqtt_fleet: the simulator on {address(i)} did not start")
        with open(f"{work}/fleet.ini", "w") as f:
            f.write("\n".join(config))

        sub = subprocess.Popen(["mosquitto_sub", "-h", "127.0.0.1", "-p", str(broker_port), "-t", "trm440/+/state",
                                "-t", "trm440/+/info", "-F", "%U %t %p"], stdout=open(f"{work}/messages.txt", "w"))
        processes.append(sub)
        time.sleep(0.5)  # subscribed before the first message
        service = subprocess.Popen([f"{args.build}/trm440-mqtt", "--config", f"{work}/fleet.ini"],
                                   stderr=open(f"{work}/service.log", "w"))
        processes.append(service)
        time.sleep(args.warmup)
        start_wall, start_cpu = time.time(), cpu_seconds(service.pid)
        time.sleep(args.duration)
        end_wall, end_cpu = time.time(), cpu_seconds(service.pid)
        memory = status(service.pid)
        dead = [names[i] for i, sim in enumerate(sims) if sim.poll() is not None]
        time.sleep(1)  # the last samples of the window reach the subscriber
        sub.terminate()
        sub.wait(timeout=10)

        delays = []
        samples = {name: 0 for name in names}
        macs = {}
        with open(f"{work}/messages.txt") as f:
            for line in f:
                if not line.endswith("\n"):
                    continue  # cut short by the subscriber's end
                received, topic, payload = line.rstrip("\n").split(" ", 2)
                name, leaf = topic.split("/")[1:3]
                if name not in samples:
                    continue  # trm440/bridge/state: the service's own
                if leaf == "info":
                    macs[name] = payload.split('"mac":"')[1].split('"')[0]
                    continue
                stamp = payload.split('"timestamp":"')[1].split('"')[0]
                polled = datetime.datetime.strptime(stamp, "%Y-%m-%dT%H:%M:%S.%fZ").replace(
                    tzinfo=datetime.timezone.utc).timestamp()
                if not start_wall <= polled <= end_wall:
                    continue
                samples[name] = samples.get(name, 0) + 1
                delays.append((float(received) - polled) * 1000)
        expected = args.controllers * int(args.duration)
        # A controller polled just after the window opened may have one sample fewer.
        short = [name for name in names if samples[name] < int(args.duration) - 1]
        strangers = [name for i, name in enumerate(names) if macs.get(name) != mac(run, i)]
        print(f"controllers:        {args.controllers} at 1 Hz, {args.duration:.0f} s measured after "
              f"{args.warmup:.0f} s warm-up")
        print(f"state messages:     {len(delays)} of {expected} polled in the window "
              f"(each controller {int(args.duration) - 1} at least)")
        print(f"CPU share:          {100 * (end_cpu - start_cpu) / (end_wall - start_wall):.2f} % of one core")
        print(f"memory:             VmRSS {memory['VmRSS']}, peak VmHWM {memory['VmHWM']}, "
              f"threads {memory['Threads']}")
        if delays:
            print(f"poll to subscriber: median {statistics.median(delays):.2f} ms, "
                  f"p99 {percentile(delays, 99):.2f} ms, max {max(delays):.2f} ms")
        failed = False
        for problem, which in (("samples short", short), ("info not from its own simulator", strangers),
                               ("simulator ended", dead)):
            if which:
                failed = True
                shown = ", ".join(f"{n} ({samples[n]})" if problem == "samples short" else n for n in which[:50])
                more = f" and {len(which) - 50} more" if len(which) > 50 else ""
                print(f"{problem}: {len(which)}: {shown}{more}")
        if failed:
            print(f"the service's log: {work}/service.log")
            status_code = 1
        else:
            status_code = 0
    finally:
        for process in reversed(processes):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
        for process in processes:
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
    return status_code


if __name__ == "__main__":
    sys.exit(main())
