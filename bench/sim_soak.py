#!/usr/bin/env python3
"""Soak run of trm440-sim: starts the simulator, polls it over loopback TCP the
way the program's live view does, and samples the simulator's resident memory.

Request mix of one demo hour, per the program's timers:
  - pressure and setpoint every 0.5 s (the measurement view's poll);
  - the MAC address every 10 s (the TCP keep-alive's request);
  - the settings record every 60 s;
  - every 5 minutes the running mode is stopped and another one started
    (password, then mode 1, 3 or 2), so recordings keep going into new log files.

Real-time mode keeps that pace for --duration seconds and samples the memory
every --sample seconds. Compressed mode sends the same mix back to back, as many
requests as --duration seconds of demo make, and samples every 1/60 of them.
"""
import argparse
import os
import re
import socket
import struct
import subprocess
import sys
import time

POLL = 0.5
KEEP_ALIVE = 10.0
SETTINGS = 60.0
MODE_CHANGE = 300.0
MODES = [1, 3, 2]
SETTINGS_SIZE = 232


def crc16(data, crc=0xFFFF):
    for byte in data:
        x = (crc ^ byte) & 0xFFFF
        t = (x ^ (x << 4)) & 0xFF
        crc = ((x >> 8) ^ (t << 8) ^ (t << 3) ^ (t >> 4)) & 0xFFFF
    return crc


def frame(cmd, payload=b''):
    body = bytes([0x10, 0]) + struct.pack('<HH', cmd, len(payload)) + payload
    return b'\x02' + body + struct.pack('<H', crc16(body))


class Link:
    def __init__(self, port):
        self.sock = socket.create_connection(('127.0.0.1', port), timeout=5)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.buf = b''
        self.requests = 0

    def _read(self, count):
        while len(self.buf) < count:
            data = self.sock.recv(4096)
            if not data:
                raise EOFError('simulator closed the connection')
            self.buf += data
        out, self.buf = self.buf[:count], self.buf[count:]
        return out

    def talk(self, cmd, payload=b''):
        self.sock.sendall(frame(cmd, payload))
        self.requests += 1
        while self._read(1) != b'\x02':
            pass
        header = self._read(6)
        _, _, reply_cmd, length = struct.unpack('<BBHH', header)
        body = self._read(length)
        (crc,) = struct.unpack('<H', self._read(2))
        if crc != crc16(header + body):
            raise RuntimeError('reply CRC mismatch')
        if reply_cmd != cmd:
            raise RuntimeError('command 0x%04X answered with 0x%04X %s' % (cmd, reply_cmd, body.hex()))
        return body


def site_number(config, key):
    group, name = key.split('/')
    section = None
    with open(config) as file:
        for line in file:
            line = line.strip()
            if line.startswith('['):
                section = line.strip('[]')
            elif section == group and line.split('=')[0].strip() == name:
                return int(line.split('=', 1)[1].strip(), 0)
    raise KeyError(key)


def rss_kb(pid):
    with open('/proc/%d/status' % pid) as status:
        for line in status:
            if line.startswith('VmRSS:'):
                return int(line.split()[1])
    return 0


class Client:
    def __init__(self, link, code_value):
        self.link = link
        self.code_value = code_value
        self.mode_index = 0

    def poll(self):
        pressure = struct.unpack('<f', self.link.talk(0x0200))[0]
        struct.unpack('<f', self.link.talk(0x0302))
        return pressure

    def keep_alive(self):
        assert len(self.link.talk(0x010F)) == 6

    def read_settings(self):
        assert len(self.link.talk(0x0101)) == SETTINGS_SIZE

    def change_mode(self):
        self.link.talk(0x0400, bytes([0]))
        granted = self.link.talk(0x0409, struct.pack('<IB', self.code_value, 1))
        if granted[0] not in (1, 2):
            raise RuntimeError('no access level granted: %r' % granted)
        self.link.talk(0x0400, bytes([MODES[self.mode_index % len(MODES)]]))
        self.mode_index += 1


def start_simulator(program, extra):
    process = subprocess.Popen([program, '--tcp-port', '0'] + extra, stdout=subprocess.PIPE, text=True)
    for line in process.stdout:
        match = re.match(r'tcp: 127\.0\.0\.1:(\d+)', line)
        if match:
            return process, int(match.group(1))
    raise RuntimeError('simulator printed no TCP port')


def report(samples, requests, seconds):
    first, last = samples[0][1], samples[-1][1]
    warm = samples[min(1, len(samples) - 1)][1]
    print('requests: %d in %.0f s (%.1f per second)' % (requests, seconds, requests / max(seconds, 1e-9)))
    print('rss: start %d kB, after first sample %d kB, end %d kB, max %d kB, growth after first sample %+d kB'
          % (first, warm, last, max(s[1] for s in samples), last - warm))


def run_realtime(client, pid, duration, sample_every):
    samples = [(0.0, rss_kb(pid))]
    start = time.monotonic()
    next_poll = next_keep = next_settings = next_mode = next_sample = start
    next_keep += KEEP_ALIVE
    next_settings += SETTINGS
    next_sample += sample_every
    pressure = 0.0
    while True:
        now = time.monotonic()
        if now - start >= duration:
            break
        if now >= next_mode:
            client.change_mode()
            next_mode += MODE_CHANGE
        if now >= next_poll:
            pressure = client.poll()
            next_poll += POLL
        if now >= next_keep:
            client.keep_alive()
            next_keep += KEEP_ALIVE
        if now >= next_settings:
            client.read_settings()
            next_settings += SETTINGS
        if now >= next_sample:
            samples.append((now - start, rss_kb(pid)))
            print('t=%5.0f s requests=%7d rss=%6d kB pressure=%7.1f mbar'
                  % (now - start, client.link.requests, samples[-1][1], pressure), flush=True)
            next_sample += sample_every
        time.sleep(max(0.0, min(next_poll, next_keep, next_settings, next_mode, next_sample) - time.monotonic()))
    samples.append((time.monotonic() - start, rss_kb(pid)))
    report(samples, client.link.requests, time.monotonic() - start)


def run_compressed(client, pid, duration):
    polls = int(duration / POLL)
    samples = [(0.0, rss_kb(pid))]
    start = time.monotonic()
    step = max(1, polls // 60)
    for tick in range(polls):
        demo_time = tick * POLL
        if demo_time % MODE_CHANGE == 0:
            client.change_mode()
        client.poll()
        if demo_time > 0 and demo_time % KEEP_ALIVE == 0:
            client.keep_alive()
        if demo_time > 0 and demo_time % SETTINGS == 0:
            client.read_settings()
        if (tick + 1) % step == 0:
            samples.append((time.monotonic() - start, rss_kb(pid)))
            print('demo t=%5.0f s requests=%7d rss=%6d kB' % (demo_time + POLL, client.link.requests, samples[-1][1]),
                  flush=True)
    samples.append((time.monotonic() - start, rss_kb(pid)))
    report(samples, client.link.requests, time.monotonic() - start)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--sim', required=True, help='the trm440-sim program')
    parser.add_argument('--config', required=True, help='site configuration with the password transform')
    parser.add_argument('--duration', type=float, default=3600, help='seconds of demo (default 3600)')
    parser.add_argument('--sample', type=float, default=60, help='seconds between memory samples (real time)')
    parser.add_argument('--compressed', action='store_true', help='the same requests back to back')
    parser.add_argument('--user-code', default='1234')
    args, extra = parser.parse_known_args()

    os.environ['TRM440_CONFIG'] = args.config
    multiplier = site_number(args.config, 'password/TransformMultiplier')
    addend = site_number(args.config, 'password/TransformAddend')
    code_value = (int(args.user_code) * multiplier + addend) & 0xFFFFFFFF

    process, port = start_simulator(args.sim, ['--user-code', args.user_code] + extra)
    try:
        client = Client(Link(port), code_value)
        print('simulator pid %d on port %d, %s run of %.0f s of demo'
              % (process.pid, port, 'compressed' if args.compressed else 'real-time', args.duration), flush=True)
        if args.compressed:
            run_compressed(client, process.pid, args.duration)
        else:
            run_realtime(client, process.pid, args.duration, args.sample)
    finally:
        process.terminate()
        process.wait(timeout=10)
    return 0


if __name__ == '__main__':
    sys.exit(main())
