// The argument parser alone: argv in, options or a usage error out, nothing run.

#include "cli/command_line/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cli {
namespace {

// Passes argument lists to ParseCommandLine together with this fixed list of local addresses, so
// the answers about --bind and --metrics do not depend on the machine running the tests. The
// result holds one of several types: the options of a subcommand, an InfoText for help and
// version, or a UsageError. Tests of valid input go through ParseAs, which unpacks the expected
// options type; the help and refusal tables look at the result of Parse directly. AddressPrefix,
// which --forward uses for its from= filter, is tested apart from the parser.
const std::vector<std::string> kLocal = {"127.0.0.1", "192.0.2.5"};

ParsedCommandLine Parse(std::vector<std::string> args) {
  return ParseCommandLine(args, kLocal);
}

// Returns default options after a failure instead of stopping, because the fatal assertions of
// GoogleTest need a function that returns void. The failure is still recorded, and the checks that
// follow in the caller then run against the defaults.
template <typename Options>
Options ParseAs(std::vector<std::string> args) {
  const ParsedCommandLine parsed = Parse(args);
  // Handled first so that the parser's own message appears in the test output, not just the fact
  // that the type was wrong.
  if (const auto* error = std::get_if<UsageError>(&parsed)) {
    ADD_FAILURE() << "usage error: " << error->message;
    return Options{};
  }
  EXPECT_TRUE(std::holds_alternative<Options>(parsed));
  // The type is tested again because EXPECT_TRUE does not stop the function, and std::get throws
  // when the result holds another type.
  return std::holds_alternative<Options>(parsed) ? std::get<Options>(parsed) : Options{};
}

TEST(ParseCommandLine, ListenDefaultsAndEveryOption) {
  const ListenOptions defaults = ParseAs<ListenOptions>({"listen"});
  EXPECT_EQ(defaults.port, 2048);
  EXPECT_EQ(defaults.bind, "0.0.0.0");
  EXPECT_FALSE(defaults.output.flows);
  EXPECT_EQ(defaults.output.format, OutputFormat::kText);
  EXPECT_EQ(defaults.output.time, TimeMode::kLocale);
  EXPECT_EQ(defaults.output.file, "-");
  EXPECT_FALSE(defaults.output.crlf);
  EXPECT_FALSE(defaults.count || defaults.duration_seconds || defaults.stats_seconds ||
               defaults.metrics || defaults.line_buffered);

  // All these options are given in one call, with values unlike the defaults, so one that is
  // ignored or stored in the wrong field shows up. The bind address is accepted because it is in
  // kLocal, and --fields all because --flows and --format json are given as well.
  const ListenOptions all = ParseAs<ListenOptions>({"listen",
                                                    "--port",
                                                    "2055",
                                                    "--bind",
                                                    "192.0.2.5",
                                                    "--flows",
                                                    "--format",
                                                    "json",
                                                    "--time",
                                                    "utc",
                                                    "--fields",
                                                    "all",
                                                    "--output",
                                                    "out.txt",
                                                    "--crlf",
                                                    "--count",
                                                    "7",
                                                    "--duration",
                                                    "1.5",
                                                    "--stats",
                                                    "10",
                                                    "--metrics",
                                                    "127.0.0.1:9100",
                                                    "--line-buffered"});
  EXPECT_EQ(all.port, 2055);
  EXPECT_EQ(all.bind, "192.0.2.5");
  EXPECT_TRUE(all.output.flows);
  EXPECT_EQ(all.output.format, OutputFormat::kJson);
  EXPECT_EQ(all.output.time, TimeMode::kUtc);
  EXPECT_TRUE(all.output.all_fields);
  EXPECT_FALSE(defaults.output.all_fields);
  EXPECT_EQ(all.output.file, "out.txt");
  EXPECT_TRUE(all.output.crlf);
  EXPECT_EQ(all.count, 7u);
  EXPECT_EQ(all.duration_seconds, 1.5);
  EXPECT_EQ(all.stats_seconds, 10.0);
  EXPECT_EQ(all.metrics, (Endpoint{"127.0.0.1", 9100}));
  EXPECT_TRUE(all.line_buffered);
  // A port alone stands for that port on the loopback address.
  EXPECT_EQ(ParseAs<ListenOptions>({"listen", "--metrics", "9100"}).metrics,
            (Endpoint{"127.0.0.1", 9100}));
  // A lone "-" has to be taken as the value of --output, not as the start of another option.
  EXPECT_EQ(ParseAs<ListenOptions>({"listen", "--output", "-"}).output.file, "-");
  EXPECT_FALSE(defaults.receive_buffer_bytes);
  // The suffixes are powers of 1024 and may be in lower case: 4K is 4 * 1024 = 4096, and 64m is 64
  // << 20 = 67108864. 4096 and 1G are also the smallest and largest sizes accepted; the refusal
  // table tries the values one below and one above.
  for (const auto& [text, bytes] : {std::pair{"4096", 4096}, std::pair{"4K", 4096},
                                    std::pair{"64m", 64 << 20}, std::pair{"1G", 1 << 30}}) {
    EXPECT_EQ(ParseAs<ListenOptions>({"listen", "--buffer", text}).receive_buffer_bytes, bytes)
        << text;
  }
  EXPECT_FALSE(defaults.watch.watch);
  // The interface is accepted here because --watch is given too; without it the parser refuses
  // --interface.
  const ListenOptions watch =
      ParseAs<ListenOptions>({"listen", "--watch", "--interface", "eth0", "--port", "2055"});
  EXPECT_TRUE(watch.watch.watch);
  EXPECT_EQ(watch.watch.interface_name, "eth0");
  EXPECT_TRUE(ParseAs<CheckOptions>({"check", "--port", "1", "--watch"}).watch.watch);
}

TEST(ParseCommandLine, ReadCheckSendDoctor) {
  // Here "-" is the positional file argument, and options may follow it.
  const ReadOptions read = ParseAs<ReadOptions>({"read", "-", "--port", "9995", "--flows"});
  EXPECT_EQ(read.file, "-");
  EXPECT_EQ(read.port, 9995);
  EXPECT_TRUE(read.output.flows);
  EXPECT_TRUE(ParseAs<ReadOptions>({"read", "-", "--flows", "--format", "json", "--fields", "all"})
                  .output.all_fields);
  // Without --port the value stays empty rather than taking a default as listen does, which lets
  // reading cover datagrams to every port.
  EXPECT_FALSE(ParseAs<ReadOptions>({"read", "x.pcapng"}).port);

  const CheckOptions check = ParseAs<CheckOptions>(
      {"check", "--port", "2055", "--from", "198.51.100.1", "--within", "3", "--min-rate", "0.5"});
  EXPECT_EQ(check.port, 2055);
  EXPECT_EQ(check.bind, "0.0.0.0");
  EXPECT_EQ(check.from, "198.51.100.1");
  EXPECT_EQ(check.within_seconds, 3.0);
  EXPECT_EQ(check.min_rate, 0.5);
  EXPECT_EQ(ParseAs<CheckOptions>({"check", "--port", "1"}).within_seconds, 10.0);

  // Several values sit on the edge of their range: 99 records, a spread of 86400 and the largest
  // 64-bit seed are accepted, while 100, 86401 and -1 are refused further down. A rate of 0 is
  // valid, unlike a count of 0 for listen.
  const SendOptions send = ParseAs<SendOptions>(
      {"send", "--to", "192.0.2.9:2055", "--version", "10", "--count", "3", "--rate", "0",
       "--records", "99", "--seed", "18446744073709551615", "--spread", "86400", "--burst", "64"});
  EXPECT_EQ(send.to, (Endpoint{"192.0.2.9", 2055}));
  EXPECT_EQ(send.version, 10);
  EXPECT_EQ(send.count, 3u);
  EXPECT_EQ(send.rate, 0.0);
  EXPECT_EQ(send.records, 99);
  EXPECT_EQ(send.seed, UINT64_MAX);
  EXPECT_EQ(send.spread_seconds, 86'400u);
  EXPECT_EQ(send.burst, 64u);
  // Only --to is given, as send cannot do without it.
  const SendOptions defaults = ParseAs<SendOptions>({"send", "--to", "127.0.0.1:9"});
  EXPECT_EQ(defaults.seed, 1u);
  EXPECT_EQ(defaults.spread_seconds, 60u);
  EXPECT_EQ(defaults.burst, 1u);

  const DoctorOptions doctor =
      ParseAs<DoctorOptions>({"doctor", "--port", "2055", "--seconds", "4", "--format", "json"});
  EXPECT_EQ(doctor.port, 2055);
  EXPECT_EQ(doctor.seconds, 4.0);
  EXPECT_EQ(doctor.format, DoctorFormat::kJson);
}

TEST(ParseCommandLine, HelpAndVersionAreInformation) {
  struct Case {
    std::vector<std::string> args;
    std::string expected_start;
  };
  // Each text is known by its opening words, so the rest of the help can change without touching
  // this table.
  const Case cases[] = {
      {{"--version"}, "ambrel 2.0\n"},
      {{"--help"}, "Checks whether"},
      {{"-h"}, "Checks whether"},
      {{"listen", "--help"}, "Receive"},
      {{"read", "--help"}, "Decode"},
      {{"check", "--help"}, "Monitoring check"},
      {{"send", "--help"}, "Send"},
      {{"doctor", "--help"}, "Find out"},
      {{"listen", "--port", "0", "--help"}, "Receive"},  // help wins over a bad value
  };
  for (const Case& c : cases) {
    const ParsedCommandLine parsed = Parse(c.args);
    // Fatal, since std::get on the next line would throw if the result were something else.
    ASSERT_TRUE(std::holds_alternative<InfoText>(parsed)) << c.args.front();
    // rfind with position 0 can match only at the very start, so a result of 0 means the text
    // begins with the expected words. A plain find would search the whole help text.
    EXPECT_EQ(std::get<InfoText>(parsed).text.rfind(c.expected_start, 0), 0u)
        << std::get<InfoText>(parsed).text;
  }
}

TEST(ParseCommandLine, ForwardDestinationsInTheOrderGivenWithTheirFilters) {
  const ListenOptions options = ParseAs<ListenOptions>(
      {"listen", "--forward", "collector.example:2055", "--forward",
       "[2001:db8::7]:9995,from=10.1.0.0/16", "--forward", "192.0.2.9:4739,from=2001:db8::/32",
       "--forward", "192.0.2.9:4740,from=192.0.2.44", "--forward-from-source"});
  // Fatal, because the lines below index up to element 3.
  ASSERT_EQ(options.forward.size(), 4u);
  // Compares the whole target: host, port, no filter, and the destination text as it was typed. A
  // host name is kept as a name at this stage.
  EXPECT_EQ(options.forward[0],
            (ForwardTarget{"collector.example", 2055, std::nullopt, "collector.example:2055"}));
  // The brackets only separate the IPv6 address from the port and are not part of the host.
  EXPECT_EQ(options.forward[1].host, "2001:db8::7");
  EXPECT_EQ(options.forward[1].port, 9995);
  ASSERT_TRUE(options.forward[1].from);
  EXPECT_EQ(options.forward[1].from->Text(), "10.1.0.0/16");
  EXPECT_EQ(options.forward[2].from->Text(), "2001:db8::/32");
  // A filter without a length covers that one address, so it is shown with /32.
  EXPECT_EQ(options.forward[3].from->Text(), "192.0.2.44/32");
  EXPECT_TRUE(options.forward_from_source);
  EXPECT_FALSE(ParseAs<ListenOptions>({"listen"}).forward_from_source);
}

TEST(AddressPrefix, MatchesTheLeadingBitsOfItsOwnFamilyOnly) {
  struct Case {
    std::string prefix;
    std::string address;
    bool contained;
  };
  // The pairs lie on both sides of a prefix edge. A /27 starting at 32 leaves 5 free bits and so
  // covers 32 to 63: 63 matches, 64 does not. With /33 the first bit of the third IPv6 group must
  // be 0, and 8000 sets it. A length of 0 still matches only its own family, and an IPv4 address
  // is not matched by a prefix in the IPv4-mapped IPv6 form.
  const Case cases[] = {
      {"10.0.0.0/8", "10.255.1.2", true},
      {"10.0.0.0/8", "11.0.0.0", false},
      {"192.0.2.44", "192.0.2.44", true},
      {"192.0.2.44", "192.0.2.45", false},
      {"192.0.2.32/27", "192.0.2.63", true},
      {"192.0.2.32/27", "192.0.2.64", false},
      {"0.0.0.0/0", "203.0.113.9", true},
      {"0.0.0.0/0", "2001:db8::1", false},
      {"2001:db8::/32", "2001:db8:ff::1", true},
      {"2001:db8::/33", "2001:db8:8000::1", false},
      {"::/0", "10.0.0.1", false},
      {"::ffff:10.0.0.0/104", "10.0.0.1", false},
  };
  for (const Case& c : cases) {
    const std::optional<AddressPrefix> prefix = AddressPrefix::FromText(c.prefix);
    const std::optional<IpAddress> address = IpAddress::FromText(c.address);
    // Both texts must parse before either value is used, as dereferencing an empty optional is
    // undefined. This also keeps a row with a typing mistake from passing as "not contained".
    ASSERT_TRUE(prefix && address) << c.prefix << " " << c.address;
    EXPECT_EQ(prefix->Contains(*address), c.contained) << c.prefix << " " << c.address;
  }
}

TEST(ParseCommandLine, RefusesBadInputWithAMessageNamingTheProblem) {
  // The command is the subcommand the error belongs to, and it is empty when none was recognised.
  // Only a part of the message is compared, enough to tell one reason from another.
  struct Case {
    std::vector<std::string> args;
    std::string command;
    std::string message_part;
  };
  const Case cases[] = {
      {{}, "", "subcommand is required"},
      {{"frob"}, "", "unknown command \"frob\""},
      {{"listen", "--frob"}, "listen", "--frob"},
      {{"listen", "--port", "0"}, "listen", "--port 0: out of range, use 1 to 65535"},
      {{"listen", "--port", "65536"}, "listen", "--port 65536: out of range"},
      {{"listen", "--port", "99999999999999999999999"}, "listen", "out of range"},
      {{"listen", "--port", "-1"}, "listen", "--port -1: wants a whole number"},
      {{"listen", "--port", "0x10"}, "listen", "wants a whole number"},
      {{"listen", "--port", " 80"}, "listen", "wants a whole number"},
      {{"listen", "--port", ""}, "listen", "wants a whole number"},
      {{"listen", "--port"}, "listen", "--port"},
      {{"listen", "--bind", "192.0.2.77"}, "listen", "not an IPv4 address of this machine"},
      {{"listen", "--bind", "localhost"}, "listen", "wants an IPv4 address"},
      {{"listen", "--bind", "127.000.0.1"}, "listen", "wants an IPv4 address"},
      {{"listen", "--format", "xml"}, "listen", "xml"},
      {{"listen", "--time", "tai"}, "listen", "tai"},
      {{"listen", "--count", "0"}, "listen", "--count 0: out of range"},
      {{"listen", "--duration", "0"}, "listen", "above 0"},
      {{"listen", "--duration", "nan"}, "listen", "wants a decimal number"},
      {{"listen", "--duration", "1e999"}, "listen", "wants a decimal number"},
      {{"listen", "--duration", "9999999999"}, "listen", "at most"},
      {{"listen", "--metrics", "192.0.2.77:9100"}, "listen", "not an IPv4 address of this machine"},
      {{"listen", "--metrics", "127.0.0.1:"}, "listen", "wants a whole number"},
      {{"listen", "extra"}, "listen", "extra"},
      {{"listen", "--buffer", "4095"}, "listen", "--buffer 4095: wants bytes from 4096"},
      {{"listen", "--buffer", "2G"}, "listen", "--buffer 2G: wants bytes"},
      {{"listen", "--buffer", "1073741825"}, "listen", "--buffer 1073741825: wants bytes"},
      {{"listen", "--buffer", "99999999999999999999999K"}, "listen", "wants bytes"},
      {{"listen", "--buffer", "-1M"}, "listen", "--buffer -1M: wants bytes"},
      {{"listen", "--buffer", "M"}, "listen", "--buffer M: wants bytes"},
      {{"listen", "--buffer", "32MB"}, "listen", "--buffer 32MB: wants bytes"},
      {{"read"}, "read", "file is required"},
      {{"read", "a.pcap", "b.pcap"}, "read", "b.pcap"},
      {{"check"}, "check", "--port is required"},
      {{"check", "--port", "2055", "--from", "host"}, "check", "--from host"},
      {{"check", "--port", "2055", "--min-rate", "-1"}, "check", "--min-rate -1"},
      {{"send"}, "send", "--to is required"},
      {{"send", "--to", "127.0.0.1"}, "send", "wants ADDRESS:PORT"},
      {{"send", "--to", "127.0.0.1:0"}, "send", "out of range"},
      {{"send", "--to", "127.0.0.1:9", "--version", "7"}, "send", "use 5, 9 or 10"},
      {{"send", "--to", "127.0.0.1:9", "--records", "100"}, "send", "out of range, use 1 to 99"},
      {{"send", "--to", "127.0.0.1:9", "--rate", "fast"}, "send", "--rate fast"},
      {{"send", "--to", "127.0.0.1:9", "--spread", "86401"},
       "send",
       "out of range, use 0 to 86400"},
      {{"send", "--to", "127.0.0.1:9", "--burst", "0"}, "send", "out of range, use 1 to 1000000"},
      {{"send", "--to", "127.0.0.1:9", "--seed", "-1"}, "send", "--seed -1"},
      {{"doctor", "--port", "2055", "--format", "xml"}, "doctor", "xml"},
      {{"listen", "--forward", "192.0.2.1"}, "listen", "--forward 192.0.2.1: wants HOST:PORT"},
      {{"listen", "--forward", "192.0.2.1:0"}, "listen", "out of range"},
      {{"listen", "--forward", "2001:db8::1:2055"}, "listen", "wants HOST:PORT"},
      {{"listen", "--forward", "[192.0.2.1]:2055"}, "listen", "wants HOST:PORT"},
      {{"listen", "--forward", "host name:2055"}, "listen", "wants HOST:PORT"},
      {{"listen", "--forward", "-x:2055"}, "listen", "wants HOST:PORT"},
      {{"listen", "--forward", ":2055"}, "listen", "wants HOST:PORT"},
      {{"listen", "--forward", "h:2055,to=10.0.0.0/8"}, "listen", "wants HOST:PORT"},
      {{"listen", "--forward", "h:2055,from=10.0.0.1/8"}, "listen", "from= wants an address"},
      {{"listen", "--forward", "h:2055,from=10.0.0.0/33"}, "listen", "from= wants an address"},
      {{"listen", "--forward", "h:2055,from=10.0.0.0/08"}, "listen", "from= wants an address"},
      {{"listen", "--forward", "h:2055,from=10.0.0.0/"}, "listen", "from= wants an address"},
      {{"listen", "--forward", "h:2055,from=exporter"}, "listen", "from= wants an address"},
      {{"listen", "--forward-from-source"}, "listen", "give --forward HOST:PORT as well"},
      {{"listen", "--interface", "eth0"}, "listen", "--interface is for --watch only"},
      {{"check", "--port", "1", "--interface", "lo"}, "check", "--interface is for --watch only"},
      {{"listen", "--flows", "--fields", "some"}, "listen", "some"},
      {{"listen", "--format", "json", "--fields", "all"}, "listen", "for --flows --format json"},
      {{"read", "-", "--flows", "--fields", "all"}, "read", "for --flows --format json"},
  };
  for (const Case& c : cases) {
    std::string line;
    // Brackets around each argument keep an empty one or a leading space visible in the failure
    // text: a port of " 80" shows as [listen][--port][ 80].
    for (const std::string& arg : c.args) {
      line += "[" + arg + "]";
    }
    const ParsedCommandLine parsed = Parse(c.args);
    // Input that is wrongly accepted ends the whole test here, so the rows after it are not tried
    // until that one is settled.
    ASSERT_TRUE(std::holds_alternative<UsageError>(parsed)) << line;
    // Refers into parsed, which lives until the end of this round of the loop.
    const UsageError& error = std::get<UsageError>(parsed);
    EXPECT_EQ(error.command, c.command) << line;
    EXPECT_NE(error.message.find(c.message_part), std::string::npos)
        << line << " gave: " << error.message;
  }
}

}  // namespace
}  // namespace cli
