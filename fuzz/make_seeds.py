#!/usr/bin/env python3
"""Writes the seed datagrams in seeds/datagram_report/: small NetFlow v5 exports and a few broken ones."""
import pathlib
import struct

SEEDS = pathlib.Path(__file__).with_name("seeds") / "datagram_report"


def header(count, sys_uptime=10000, version=5):
    return struct.pack(">HHIIIIBBH", version, count, sys_uptime, 1718360130, 250000000, 1, 0, 0, 0)


def record(src, dst, src_port, dst_port, octets, first, last):
    return struct.pack(">4s4s4sHHIIIIHHBBBBHHBBH", bytes(src), bytes(dst), bytes(4), 1, 2, 10,
                       octets, first, last, src_port, dst_port, 0, 0x1B, 6, 0, 64512, 64513, 24,
                       16, 0)


def flows(n, sys_uptime=10000):
    return header(n, sys_uptime) + b"".join(
        record([10, 0, 0, i], [10, 0, 0, 200], 1024 + i, 80, 5000 + i, 4000, 9000)
        for i in range(n))


def main():
    seeds = {
        "empty": b"",
        "v9_header_start": bytes([0x00, 0x09, 0x00, 0x02]),
        "v5_one_flow": flows(1),
        "v5_thirty_flows": flows(30),
        "v5_count_over_records": header(3) + flows(2)[24:] + bytes(47),
        "v5_count_100": header(100) + flows(1)[24:],
        "v5_uptime_wrapped": header(1, 100) + record([192, 168, 1, 10], [255] * 4, 65535, 0,
                                                      0xFFFFFFFF, 2**32 - 4096, 2**32 - 256),
        "v5_header_only": header(1),
    }
    SEEDS.mkdir(parents=True, exist_ok=True)
    for name, data in seeds.items():
        (SEEDS / name).write_bytes(data)


if __name__ == "__main__":
    main()
