/*
 * Maps the command's options onto a load run, sends on the calling thread while a second thread
 * waits for a stop signal, and words the result as one line. The stop source links the two
 * threads.
 */
#include "cli/send_command.h"

#include <chrono>
#include <cstdio>
#include <stop_token>
#include <thread>

#include "cli/output/stop_waiter.h"
#include "tools/load_sender.h"

namespace cli {
namespace {

std::string VersionName(int version) {
  return version == 10 ? "IPFIX" : "NetFlow v" + std::to_string(version);
}

std::string Summary(const SendOptions& options, const nf5::LoadResult& result) {
  char text[256];
  std::snprintf(
      text, sizeof text, "sent %llu %s datagrams of %d records (%llu bytes) to %s:%u in %.3f s",
      static_cast<unsigned long long>(result.datagrams), VersionName(options.version).c_str(),
      options.records, static_cast<unsigned long long>(result.bytes), options.to.address.c_str(),
      static_cast<unsigned>(options.to.port),
      std::chrono::duration<double>(result.elapsed).count());
  std::string summary = text;
  if (result.refused > 0) {
    summary += "; " + std::to_string(result.refused) +
               " refused (nothing listened on the port at the time)";
  }
  return summary + "\n";
}

}  // namespace

std::string RunSend(const SendOptions& options) {
  nf5::LoadOptions load;
  load.address = options.to.address;
  load.port = options.to.port;
  load.version = options.version;
  load.datagrams = options.count;
  load.records_per_datagram = options.records;
  load.rate = options.rate;
  load.seed = options.seed;
  // Seconds become milliseconds: a spread of 3 is passed on as 3000.
  load.spread_ms = options.spread_seconds * 1000;
  load.burst = options.burst;
  // SIGINT or SIGTERM ends the sending early; the summary still tells what went out.
  StopWaiter waiter;
  // Declared before the watcher, which refers to it: if sending throws, the jthread is destroyed
  // first, which stops and joins it.
  std::stop_source stop;
  std::jthread watcher([&](std::stop_token ending) {
    while (!ending.stop_requested()) {
      // The short wait lets the thread notice `ending` about every 100 ms, which bounds the delay
      // at the join.
      if (waiter.WaitFor(std::chrono::milliseconds(100)) == StopWaiter::Outcome::kSignalled) {
        stop.request_stop();
        return;
      }
    }
  });
  const nf5::LoadResult result = nf5::SendNetflowLoad(load, stop.get_token());
  // Without a signal the watcher loops until asked to end, so a join without this request would
  // never return.
  watcher.request_stop();
  watcher.join();
  return Summary(options, result);
}

}  // namespace cli
