#!/usr/bin/env python3
"""Writes the flow decoder's seeds in seeds/flow_decoder/: sequences of datagrams, each behind a
2-byte length and a byte choosing the exporter (low 2 bits) and the time since the last one."""
import pathlib
import struct

SEEDS = pathlib.Path(__file__).with_name("seeds") / "flow_decoder"


def v9(sets, count=None):
    body = b"".join(sets)
    return struct.pack(">HHIIII", 9, count if count is not None else len(sets), 10000, 1718360130,
                       1, 0) + body


def ipfix(sets, domain=0):
    body = b"".join(sets)
    return struct.pack(">HHIII", 10, 16 + len(body), 1718360130, 1, domain) + body


def set_(set_id, body):
    return struct.pack(">HH", set_id, 4 + len(body)) + body


def fields(specs):
    out = b""
    for field_id, length, *enterprise in specs:
        if enterprise:
            out += struct.pack(">HHI", field_id | 0x8000, length, enterprise[0])
        else:
            out += struct.pack(">HH", field_id, length)
    return out


def template(set_id, template_id, specs):
    return set_(set_id, struct.pack(">HH", template_id, len(specs)) + fields(specs))


V9_FIELDS = [(8, 4), (12, 4), (7, 2), (11, 2), (4, 1), (1, 4), (2, 4), (22, 4), (21, 4)]
V9_RECORD = bytes([10, 0, 0, 1, 10, 0, 0, 200]) + struct.pack(">HHBIIII", 1234, 80, 6, 5000, 7,
                                                               4000, 9000)


def sflow():
    """An sFlow v5 datagram: a compact flow sample of an Ethernet/IPv4/TCP header, an expanded one
    of a tagged Ethernet/IPv6/UDP header, and a counter sample."""
    def sample(fmt, body):
        return struct.pack(">II", fmt, len(body)) + body

    def raw_header(header, frame_length):
        padded = header + bytes(-len(header) % 4)
        record = struct.pack(">IIII", 1, frame_length, 4, len(header)) + padded
        return struct.pack(">III", 1, 1, len(record)) + record

    ipv4 = bytes(12) + b"\x08\x00" + bytes([0x45, 0, 0, 40, 0, 0, 0, 0, 64, 6, 0, 0, 10, 1, 2, 3,
                                            10, 4, 5, 6]) + struct.pack(">HH", 40000, 443)
    ipv6 = (bytes(12) + b"\x81\x00\x00\x64\x86\xdd" + bytes([0x60, 0, 0, 0, 0, 8, 17, 64])
            + bytes(15) + b"\x01" + bytes(15) + b"\x02" + struct.pack(">HH", 5353, 53))
    compact = sample(1, struct.pack(">IIIIIII", 1, 3, 1000, 5000, 0, 3, 4) + raw_header(ipv4, 1514))
    expanded = sample(3, struct.pack(">IIIIIIIIII", 2, 0, 3, 256, 5000, 0, 0, 3, 0, 4)
                      + raw_header(ipv6, 120))
    counters = sample(2, struct.pack(">III", 1, 3, 1) + struct.pack(">II", 1, 88) + bytes(88))
    return (struct.pack(">IIBBBBIIII", 5, 1, 192, 0, 2, 9, 7, 41, 123456, 3) + compact + expanded
            + counters)


def sequence(*datagrams, choice=0):
    return b"".join(struct.pack(">HB", len(d), choice) + d for d in datagrams)


def main():
    varlen_fields = [(8, 4), (82, 65535), (7, 2, 9), (96, 65535)]
    varlen_record = bytes([10, 0, 0, 1, 4]) + b"eth0" + b"\x01\x02" + b"\xff\x01\x00" + b"n" * 256
    v9_options = set_(1, struct.pack(">HHHHHHHHH", 257, 4, 8, 1, 4, 34, 4, 35, 1))
    seeds = {
        "v9_template_data": sequence(v9([template(0, 256, V9_FIELDS), set_(256, V9_RECORD * 2)])),
        "ipfix_varlen_enterprise": sequence(
            ipfix([template(2, 300, varlen_fields), set_(300, varlen_record)])),
        "v9_options": sequence(
            v9([v9_options, set_(257, struct.pack(">IIB", 0, 100, 2) + b"\0\0\0")])),
        "ipfix_options_init_time": sequence(ipfix([
            set_(3, struct.pack(">HHH", 258, 2, 1) + fields([(149, 4), (160, 8)])),
            set_(258, struct.pack(">IQ", 0, 1718360000000)),
            template(2, 256, [(22, 4), (21, 4), (27, 16), (28, 16)]),
            set_(256, struct.pack(">II", 4000, 9000) + bytes(32))])),
        "ipfix_withdrawal": sequence(
            ipfix([template(2, 256, [(7, 2)]), template(2, 257, [(11, 2)])]),
            ipfix([set_(2, struct.pack(">HH", 256, 0))]),
            ipfix([set_(2, struct.pack(">HH", 2, 0))]),
            ipfix([set_(256, b"\x04\xd2")])),
        "data_before_template": sequence(
            ipfix([set_(256, b"\x04\xd2\x00\x50"), template(2, 256, [(7, 2)])]),
            ipfix([set_(257, b"\x00\x50")]),
            ipfix([template(2, 257, [(11, 2)])])),
        "v9_empty_fields_and_padding": sequence(
            v9([set_(1, struct.pack(">HHHHHHHHH", 257, 4, 8, 1, 0, 34, 4, 35, 1)),
                template(0, 256, V9_FIELDS[:4] + [(0, 0)]),
                set_(257, struct.pack(">IB", 100, 2) + b"\0\0\0"),
                set_(256, V9_RECORD[:12] * 2)]) + bytes(64)),
        "ipfix_bad_set_then_good": sequence(
            ipfix([set_(3, struct.pack(">HHH", 258, 1, 0) + fields([(305, 4)])),
                   set_(2, struct.pack(">HH", 100, 0)),
                   template(2, 256, [(7, 2)]), set_(256, b"\x04\xd2")]) + bytes(32)),
        "sflow_flow_and_counter_samples": sequence(sflow()),
        "v5_one_flow": sequence(
            struct.pack(">HHIIIIBBH", 5, 1, 10000, 1718360130, 0, 1, 0, 0, 0)
            + struct.pack(">4s4s4sHHIIIIHHBBBBHHBBH", bytes([10, 0, 0, 1]), bytes([10, 0, 0, 200]),
                          bytes(4), 1, 2, 10, 5000, 4000, 9000, 1234, 80, 0, 0x1B, 6, 0, 0, 0, 24,
                          16, 0)),
    }
    SEEDS.mkdir(parents=True, exist_ok=True)
    for name, data in seeds.items():
        (SEEDS / name).write_bytes(data)


if __name__ == "__main__":
    main()
