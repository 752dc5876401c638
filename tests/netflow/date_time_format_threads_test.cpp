// Formatting runs on the listener thread while other threads format too: one shared format, copied
// into each thread's lines, must give every thread the same texts as a single thread gets.
#include <gtest/gtest.h>
#include <locale.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "report/window_lines.h"
#include "tests/support/endpoint.h"
#include "tests/support/test_locale.h"
#include "tests/support/window_lines_run.h"
#include "tools/netflow_v5_writer.h"

namespace netflow {
namespace {

class CountingSink : public LineSink {
 public:
  void Push(std::string_view line) override {
    last = line;
    ++lines;
  }
  std::string last;
  int lines = 0;
};

TEST(DateTimeFormatThreadsTest, SharedFormatGivesEveryThreadTheSameTexts) {
  // %j and %U are handed to strftime; %a and %p are compiled from the locale's names.
  const DateTimeFormat format("%a %d.%m.%Y %j", "%r %U");
  nf5::Header header;
  header.SysUptime = 10000;
  const auto datagram = nf5::EncodeDatagram(
      header,
      std::vector(30, nf5::FlowRecord{.srcaddr = {10, 0, 0, 1}, .First = 4000, .Last = 9000}));
  constexpr int kValues = 2000;
  std::vector<std::string> expected;
  for (int i = 0; i < kValues; ++i) {
    expected.push_back(format.Format(LocalDateTime{std::int64_t{i} * 987'654'321}));
  }

  auto work = [&](std::vector<std::string>& texts, CountingSink& sink) {
    LocalClock clock;
    test_support::WindowLinesRun lines(format, ReportMode::Flow);
    for (int i = 0; i < kValues; ++i) {
      texts.push_back(format.Format(LocalDateTime{std::int64_t{i} * 987'654'321}));
      lines.Report(datagram, test_support::Endpoint("192.0.2.7"), clock.Now(), sink, &clock);
    }
  };
  std::vector<std::string> first_texts, second_texts;
  CountingSink first_sink, second_sink;
  std::thread first(work, std::ref(first_texts), std::ref(first_sink));
  std::thread second(work, std::ref(second_texts), std::ref(second_sink));
  first.join();
  second.join();

  EXPECT_EQ(first_texts, expected);
  EXPECT_EQ(second_texts, expected);
  EXPECT_EQ(first_sink.lines, 30 * kValues);
  EXPECT_EQ(second_sink.lines, 30 * kValues);
}

TEST(DateTimeFormatThreadsTest, ConversionsFromAnEightBitLocaleGiveEveryThreadTheSameTexts) {
  const NamedLocale euc_jp("ja_JP.EUC-JP");
  if (!euc_jp.Installed()) {
    SKIP_FOR_MISSING_LOCALE() << "the locale ja_JP.EUC-JP is not installed";
  }
  const DateTimeFormat format = [&] {
    const UsingLocale using_it(euc_jp);
    // Alternative digits and the era are handed to strftime and converted on each call.
    return DateTimeFormat("%Od %B %EY", "%OH %p");
  }();
  constexpr int kValues = 2000;
  std::vector<std::string> expected;
  for (int i = 0; i < kValues; ++i) {
    expected.push_back(format.Format(LocalDateTime{std::int64_t{i} * 987'654'321}));
  }

  auto work = [&](std::vector<std::string>& texts) {
    for (int i = 0; i < kValues; ++i) {
      texts.push_back(format.Format(LocalDateTime{std::int64_t{i} * 987'654'321}));
    }
  };
  std::vector<std::string> first_texts, second_texts;
  std::thread first(work, std::ref(first_texts));
  std::thread second(work, std::ref(second_texts));
  first.join();
  second.join();

  EXPECT_EQ(first_texts, expected);
  EXPECT_EQ(second_texts, expected);
}

}  // namespace
}  // namespace netflow
