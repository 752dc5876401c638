/*
 * Reads a capture through libpcap one frame at a time, asking for nanosecond timestamps and
 * turning every failure into a std::runtime_error that names the capture.
 */
#include "cli/read/capture_file.h"

#include <stdexcept>

namespace cli {

CaptureFile::CaptureFile(const std::string& name) : name_(name) {
  char error[PCAP_ERRBUF_SIZE] = {};
  handle_.reset(
      pcap_open_offline_with_tstamp_precision(name.c_str(), PCAP_TSTAMP_PRECISION_NANO, error));
  if (!handle_) {
    throw std::runtime_error("cannot read capture " + name + ": " + error);
  }
}

int CaptureFile::LinkType() const {
  return pcap_datalink(handle_.get());
}

std::string CaptureFile::LinkTypeName() const {
  const char* name = pcap_datalink_val_to_name(LinkType());
  return name != nullptr ? name : "number " + std::to_string(LinkType());
}

bool CaptureFile::Next(CapturedFrame& frame) {
  pcap_pkthdr* header = nullptr;
  const u_char* data = nullptr;
  const int result = pcap_next_ex(handle_.get(), &header, &data);
  if (result == PCAP_ERROR_BREAK) {
    return false;
  }
  if (result != 1) {
    throw std::runtime_error("cannot read capture " + name_ + ": " + pcap_geterr(handle_.get()));
  }
  // The span points into libpcap's own buffer and copies nothing, so it lasts only until the next
  // read.
  frame.bytes = std::span<const std::uint8_t>(data, header->caplen);
  // At nanosecond precision tv_usec holds nanoseconds: 2 s with tv_usec 5 gives 2,000,000,005.
  frame.time_ns = std::int64_t{header->ts.tv_sec} * 1'000'000'000 + header->ts.tv_usec;
  return true;
}

}  // namespace cli
