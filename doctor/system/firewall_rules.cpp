/*
 * Scans the text of a firewall listing line by line for what drops or accepts UDP to one port. A
 * rule line is reduced to a Rule, a verdict plus how closely it concerns the port, and Record
 * files it in a FirewallReading; chain policies go straight to default_drops. Blockers then weighs
 * the finished reading. Rule order, jumps between chains and conditions such as interface or
 * source address are not evaluated, so the result summarises the listing and does not simulate it.
 */
#include "doctor/system/firewall_rules.h"

#include <algorithm>
#include <optional>

#include "doctor/system/proc_text.h"

namespace doctor {
namespace {

// kNone stands for a rule that neither accepts nor drops by itself, such as a jump to another
// chain; Record files nothing for it.
enum class Verdict { kNone, kAccept, kDrop };

// Whether a rule applies to UDP datagrams to the port: kNo (other protocol or port),
// kPort (names UDP or the port), kAll (no protocol or port condition at all).
enum class Reach { kNo, kPort, kAll };

struct Rule {
  Verdict verdict = Verdict::kNone;
  Reach reach = Reach::kNo;
  bool unconditional = false;  // no condition of any kind
};

// An accept that names neither UDP nor a port, such as "-A INPUT -i lo -j ACCEPT", has reach kAll
// and is not filed: it does not show that the port is open to other machines. Likewise a drop of
// reach kAll counts only when it has no condition.
void Record(const Rule& rule, std::string_view text, std::string_view chain,
            FirewallReading& reading) {
  if (rule.verdict == Verdict::kAccept && rule.reach == Reach::kPort) {
    reading.accepts_port = true;
  } else if (rule.verdict == Verdict::kDrop && rule.reach == Reach::kPort) {
    reading.dropping_rules.emplace_back(text);
  } else if (rule.verdict == Verdict::kDrop && rule.unconditional) {
    reading.default_drops.push_back("chain " + std::string(chain) + " ends in \"" +
                                    std::string(text) + "\"");
  }
}

bool IsReadChain(std::string_view chain) {
  // Works by exclusion, so INPUT, PREROUTING and user-defined chains are read; INPUT may jump to
  // the last kind.
  return chain != "OUTPUT" && chain != "POSTROUTING" && chain != "FORWARD";
}

// --- iptables-save --------------------------------------------------------------------------

std::optional<std::string_view> ValueAfter(const std::vector<std::string_view>& words,
                                           std::string_view option, bool& negated) {
  // Stops one word early because the option needs a value after it. negated is written only on a
  // match, so it means nothing to the caller when no value is returned.
  for (std::size_t at = 0; at + 1 < words.size(); ++at) {
    if (words[at] == option) {
      negated = at > 0 && words[at - 1] == "!";
      return words[at + 1];
    }
  }
  return std::nullopt;
}

Reach IptablesReach(const std::vector<std::string_view>& words, std::uint16_t port) {
  bool negated = false;
  const auto protocol = ValueAfter(words, "-p", negated);
  // Comparing with negated covers four cases: "-p udp" and "! -p tcp" go on to the port test,
  // while "-p tcp" and "! -p udp" end here.
  if (protocol && (*protocol == "udp" || *protocol == "17") == negated) {
    return Reach::kNo;
  }
  std::optional<std::string_view> ports = ValueAfter(words, "--dport", negated);
  if (!ports) {
    // The multiport match writes its list after --dports instead of --dport.
    ports = ValueAfter(words, "--dports", negated);
  }
  if (ports && PortListHolds(*ports, port) == negated) {
    return Reach::kNo;
  }
  return protocol || ports ? Reach::kPort : Reach::kAll;
}

Rule IptablesRule(const std::vector<std::string_view>& words, std::uint16_t port) {
  bool negated = false;
  const auto target = ValueAfter(words, "-j", negated);
  Rule rule;
  if (target == "ACCEPT") {
    rule.verdict = Verdict::kAccept;
  } else if (target == "DROP" || target == "REJECT") {
    rule.verdict = Verdict::kDrop;
  }
  rule.reach = IptablesReach(words, port);
  rule.unconditional = words.size() == 4;  // -A CHAIN -j TARGET
  return rule;
}

// ":INPUT DROP [0:0]"
void ReadIptablesPolicy(const std::vector<std::string_view>& words, FirewallReading& reading) {
  const std::string_view chain = words[0].substr(1);
  // User-defined chains have "-" in place of a policy and so add nothing here.
  if (words.size() >= 2 && words[1] == "DROP" && IsReadChain(chain)) {
    reading.default_drops.push_back("chain " + std::string(chain) + " policy DROP");
  }
}

// --- nft ------------------------------------------------------------------------------------

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The port list after "udp dport " or "th dport ": one word, "!= word", or "{ ... }".
std::optional<std::string_view> NftPorts(std::string_view rule, bool& negated) {
  for (const std::string_view key : {"udp dport ", "th dport "}) {
    std::size_t at = rule.find(key);
    if (at == std::string_view::npos) {
      continue;
    }
    std::string_view rest = rule.substr(at + key.size());
    negated = rest.starts_with("!= ");
    if (negated) {
      rest.remove_prefix(3);
    }
    // A braced list contains spaces, so it ends at its brace and a single word at the next space.
    // From "udp dport != { 53, 2055 } drop" this returns "{ 53, 2055 }" with negated set. When no
    // space follows, min keeps the whole rest.
    const std::size_t end = rest.starts_with("{") ? rest.find('}') + 1 : rest.find(' ');
    return rest.substr(0, std::min(end, rest.size()));
  }
  return std::nullopt;
}

Reach NftReach(std::string_view rule, std::uint16_t port) {
  bool negated = false;
  const std::optional<std::string_view> ports = NftPorts(rule, negated);
  if (ports) {
    // With "!= { 53, 2055 }" and port 2055 both sides are true, so the rule does not reach the
    // port; with port 9995 it does.
    return PortListHolds(*ports, port) != negated ? Reach::kPort : Reach::kNo;
  }
  // Must be tested before names_other, whose "l4proto" and "protocol" would also match rules that
  // name UDP. "l4proto { tcp, udp }" therefore gives kPort.
  const bool names_udp = Contains(rule, "l4proto udp") || Contains(rule, "protocol udp") ||
                         (Contains(rule, "l4proto {") && Contains(rule, "udp"));
  if (names_udp) {
    return Reach::kPort;
  }
  const bool names_other = Contains(rule, "tcp ") || Contains(rule, "icmp") ||
                           Contains(rule, "l4proto") || Contains(rule, "protocol");
  return names_other ? Reach::kNo : Reach::kAll;
}

Rule NftRule(std::string_view text, std::uint16_t port) {
  const std::vector<std::string_view> words = Columns(text);
  Rule rule;
  // words must not be empty; ReadNftRuleset skips blank lines first. accept and drop stand last,
  // but reject can be followed by "with ...", so it is looked for anywhere in the rule.
  const std::string_view last = words.back();
  if (last == "accept") {
    rule.verdict = Verdict::kAccept;
  } else if (last == "drop" || Contains(text, "reject")) {
    rule.verdict = Verdict::kDrop;
  }
  rule.reach = NftReach(text, port);
  // "drop" alone, or after a counter only.
  rule.unconditional = words.size() == 1 || words.front() == "counter";
  return rule;
}

// read starts true because a chain without a type line has no hook to rule it out, and a hooked
// chain may jump to it.
struct NftChain {
  std::string name;
  bool read = true;
};

// "type filter hook input priority filter; policy drop;"
void ReadNftChainType(std::string_view line, NftChain& chain, FirewallReading& reading) {
  // The hook has to be settled before the policy is judged, and before the chain's rules, which
  // follow the type line in the listing.
  for (const std::string_view hook : {"hook output", "hook postrouting", "hook forward"}) {
    if (Contains(line, hook)) {
      chain.read = false;
    }
  }
  if (chain.read && Contains(line, "policy drop")) {
    reading.default_drops.push_back("chain " + chain.name + " policy drop");
  }
}

std::string_view Trimmed(std::string_view line) {
  const std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) {
    return {};
  }
  return line.substr(start, line.find_last_not_of(" \t") + 1 - start);
}

}  // namespace

// Works on a copy because separators are overwritten with spaces. For "53,2000:3000" and port
// 2055, the item "53" has no dash, so low and high are both 53 and it fails; "2000:3000" splits
// into 2000 and 3000, bounds included, and holds the port.
bool PortListHolds(std::string_view list, std::uint16_t port) {
  std::string text(list);
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == '{' || c == '}' || c == ','; }, ' ');
  for (const std::string_view item : Columns(text)) {
    const std::size_t dash = item.find_first_of(":-");
    const auto low = ParseNumber<std::uint16_t>(item.substr(0, dash));
    const auto high =
        dash == std::string_view::npos ? low : ParseNumber<std::uint16_t>(item.substr(dash + 1));
    if (low && high && *low <= port && port <= *high) {
      return true;
    }
  }
  return false;
}

FirewallReading ReadIptablesSave(std::string_view text, std::uint16_t port) {
  FirewallReading reading;
  for (const std::string_view line : Lines(text)) {
    const std::vector<std::string_view> words = Columns(line);
    if (words.empty()) {
      continue;
    }
    if (words[0].starts_with(":")) {
      ReadIptablesPolicy(words, reading);
    } else if (words[0] == "-A" && words.size() > 1 && IsReadChain(words[1])) {
      Record(IptablesRule(words, port), line, words[1], reading);
    }
  }
  return reading;
}

FirewallReading ReadNftRuleset(std::string_view text, std::uint16_t port) {
  FirewallReading reading;
  std::optional<NftChain> chain;
  for (const std::string_view raw : Lines(text)) {
    const std::string_view line = Trimmed(raw);
    const std::vector<std::string_view> words = Columns(line);
    if (words.empty()) {
      continue;
    }
    if (words[0] == "chain" && words.size() > 1) {
      chain = NftChain{.name = std::string(words[1])};
    } else if (words[0] == "}" || words[0] == "table") {
      chain.reset();
    } else if (chain && words[0] == "type") {
      // Sets in a table also have "type" lines; requiring an open chain keeps those out.
      ReadNftChainType(line, *chain, reading);
    } else if (chain && chain->read) {
      Record(NftRule(line, port), line, chain->name, reading);
    }
  }
  return reading;
}

std::vector<std::string> Blockers(const FirewallReading& reading) {
  std::vector<std::string> blockers = reading.dropping_rules;
  // One accept for the port clears the default drops, as with policy DROP plus "-p udp --dport
  // 2055 -j ACCEPT". Explicit dropping rules stay whatever else accepts, since their order is not
  // compared.
  if (!reading.accepts_port) {
    blockers.insert(blockers.end(), reading.default_drops.begin(), reading.default_drops.end());
  }
  return blockers;
}

}  // namespace doctor
