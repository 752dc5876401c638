/*
 * Collects the pieces of fragmented IPv4 datagrams by source, destination, identification and
 * protocol, and returns the whole packet once no block is missing. Add() drops timed-out
 * datagrams, checks the piece, makes room, copies the bytes in and asks Complete() whether to
 * rebuild. held_bytes_ equals the sum of the partial payload sizes between calls, so growth is
 * added in Add() and removal goes through Forget(). The rebuilt packet lives in rebuilt_, which
 * the next completed datagram overwrites.
 */
#include "capture/ip_udp/ipv4_reassembly.h"

#include <algorithm>

#include "capture/ip_udp/ip_udp_layout.h"
#include "netflow/wire/wire_load.h"

namespace capture {
namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint16_t kMoreFragments = 0x2000;
constexpr std::uint16_t kOffsetMask = 0x1FFF;
constexpr std::size_t kBlockBytes = 8;
// 65515 bytes: the largest IPv4 total length less a header without options.
constexpr std::size_t kLargestPayload = 65535 - kIpv4HeaderBytes;

// A fragment's header facts; nothing for a packet that is none or is malformed.
struct Piece {
  std::size_t header_bytes = 0;
  std::size_t offset = 0;  // in bytes
  bool more = false;
  Bytes data;
};

std::optional<Piece> ReadPiece(Bytes packet) {
  if (packet.size() < kIpv4HeaderBytes || (packet[0] >> 4) != 4) {
    return std::nullopt;
  }
  const std::size_t header_bytes = std::size_t{packet[0] & 0x0Fu} * 4;
  const std::size_t total = netflow::LoadBig16(packet, 2);
  const std::uint16_t flags = netflow::LoadBig16(packet, 6);
  if (header_bytes < kIpv4HeaderBytes || total < header_bytes || total > packet.size()) {
    return std::nullopt;
  }
  // The offset field counts 8-byte blocks: flags of 0x20B9 mean more pieces follow and this one
  // starts at 185 * 8 = 1480. Bytes past the total length, such as link padding, are left out of
  // data.
  Piece piece{.header_bytes = header_bytes,
              .offset = static_cast<std::size_t>(flags & kOffsetMask) * kBlockBytes,
              .more = (flags & kMoreFragments) != 0,
              .data = packet.subspan(header_bytes, total - header_bytes)};
  // Every piece but the last holds whole blocks; none reaches past the largest datagram.
  if ((piece.more && (piece.data.empty() || piece.data.size() % kBlockBytes != 0)) ||
      piece.offset + piece.data.size() > kLargestPayload) {
    return std::nullopt;
  }
  return piece;
}

}  // namespace

bool Ipv4Reassembly::IsFragment(Bytes packet) {
  // The mask leaves out the don't-fragment bit, so a whole packet with 0x4000 is not a fragment.
  return packet.size() >= kIpv4HeaderBytes && (packet[0] >> 4) == 4 &&
         (netflow::LoadBig16(packet, 6) & (kMoreFragments | kOffsetMask)) != 0;
}

std::optional<Bytes> Ipv4Reassembly::Add(Bytes packet, std::int64_t now_ns) {
  // Runs first, so a late piece cannot join an expired datagram whose identification has come
  // round again.
  Expire(now_ns);
  const std::optional<Piece> piece = ReadPiece(packet);
  if (!piece || !IsFragment(packet)) {
    return std::nullopt;
  }
  const Key key{netflow::LoadWire<std::uint32_t>(packet, 12),
                netflow::LoadWire<std::uint32_t>(packet, 16), netflow::LoadBig16(packet, 4),
                packet[9]};
  auto at = partial_.find(key);
  if (at == partial_.end()) {
    // Called before the insert, so the new datagram cannot be chosen as the one to give way.
    MakeRoom(0);
    Partial fresh;
    fresh.first_seen_ns = now_ns;
    at = partial_.emplace(key, std::move(fresh)).first;
  }
  Partial& partial = at->second;
  const std::size_t end = piece->offset + piece->data.size();
  if (!piece->more) {
    // An exact duplicate of the last piece passes. If it says the end is 1000 while payload
    // already reaches 1480, the whole datagram is given up.
    if ((partial.total && *partial.total != end) || partial.payload.size() > end) {
      Forget(at, true);  // two different ends: the pieces do not belong together
      return std::nullopt;
    }
    partial.total = end;
  } else if (partial.total && end > *partial.total) {
    Forget(at, true);
    return std::nullopt;
  }
  if (end > partial.payload.size()) {
    const std::size_t growth = end - partial.payload.size();
    MakeRoom(growth);
    // MakeRoom may have erased this very datagram if it was the oldest, which leaves `at` and
    // `partial` dangling, so the key is looked up again.
    at = partial_.find(key);
    if (at == partial_.end()) {
      return std::nullopt;  // the bound left no room even for this one
    }
    at->second.payload.resize(end);
    // Rounded up for a short last block: an end of 3508 needs 439 blocks. Gaps before this piece
    // stay false until their own piece comes.
    at->second.blocks.resize((end + kBlockBytes - 1) / kBlockBytes, false);
    held_bytes_ += growth;
  }
  Partial& grown = at->second;
  // Where pieces overlap, the bytes that arrive later win.
  std::copy(piece->data.begin(), piece->data.end(),
            grown.payload.begin() + static_cast<std::ptrdiff_t>(piece->offset));
  std::fill(
      grown.blocks.begin() + static_cast<std::ptrdiff_t>(piece->offset / kBlockBytes),
      grown.blocks.begin() + static_cast<std::ptrdiff_t>((end + kBlockBytes - 1) / kBlockBytes),
      true);
  if (piece->offset == 0) {
    grown.header.assign(packet.begin(),
                        packet.begin() + static_cast<std::ptrdiff_t>(piece->header_bytes));
  }
  if (!Complete(grown)) {
    return std::nullopt;
  }
  // Copied out before Forget() erases the entry that `grown` refers to.
  rebuilt_ = grown.header;
  rebuilt_.insert(rebuilt_.end(), grown.payload.begin(), grown.payload.end());
  const std::size_t total = rebuilt_.size();
  // The length is stored high byte first: 4028 becomes 0x0F, 0xBC.
  rebuilt_[2] = static_cast<std::uint8_t>(total >> 8);
  rebuilt_[3] = static_cast<std::uint8_t>(total);
  rebuilt_[6] = 0;  // no more fragments, offset 0: the header checksum is not checked by readers
  rebuilt_[7] = 0;
  Forget(at, false);
  return Bytes(rebuilt_);
}

bool Ipv4Reassembly::Complete(const Partial& partial) const {
  // Pieces may come in any order, so the end, the first piece's header and the blocks are each
  // checked.
  return partial.total && !partial.header.empty() && partial.payload.size() == *partial.total &&
         std::all_of(partial.blocks.begin(), partial.blocks.end(), [](bool in) { return in; });
}

void Ipv4Reassembly::Expire(std::int64_t now_ns) {
  for (auto at = partial_.begin(); at != partial_.end();) {
    const auto next = std::next(at);
    // The age counts from the first piece and later ones do not renew it; at exactly the time-out
    // the datagram goes. `next` is taken beforehand because erasing invalidates only the erased
    // iterator.
    if (now_ns - at->second.first_seen_ns >= limits_.time_out_ns) {
      Forget(at, true);
    }
    at = next;
  }
}

void Ipv4Reassembly::Forget(std::map<Key, Partial>::iterator at, bool given_up) {
  // The size must be read before the entry is erased.
  held_bytes_ -= at->second.payload.size();
  partial_.erase(at);
  given_up_ += given_up ? 1 : 0;
}

// Gives up the oldest unfinished datagrams until `bytes` more and one more datagram fit.
void Ipv4Reassembly::MakeRoom(std::size_t bytes) {
  // With bytes at 0 a new entry is about to be added, so 1024 held at a limit of 1024 is one too
  // many. With bytes above 0 the growing entry is already in the map, hence the extra 1. The empty
  // check ends the loop when the request alone exceeds the limit.
  while (!partial_.empty() && (held_bytes_ + bytes > limits_.most_bytes ||
                               partial_.size() >= limits_.most_datagrams + (bytes > 0 ? 1 : 0))) {
    const auto oldest =
        std::min_element(partial_.begin(), partial_.end(), [](const auto& left, const auto& right) {
          return left.second.first_seen_ns < right.second.first_seen_ns;
        });
    Forget(oldest, true);
  }
}

}  // namespace capture
