#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "main/main_page_script.h"
#include "main/script_string.h"

namespace kavro {
namespace {

TEST(QuoteScriptString, WritesEachCharacterAsTheTableSays) {
  const struct {
    std::string value;
    std::string quoted;
  } cases[] = {
      {"", "\"\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"it's", "\"it's\""},
      {"tab\tlf\ncr\r", "\"tab\\tlf\\ncr\\r\""},
      {std::string("\0", 1), "\"\\0\""},
      {std::string("a\0b", 3), "\"a\\0b\""},
      {"\x7f", "\"\\u{7f}\""},
      {"\x01\x1f", "\"\\u{1}\\u{1f}\""},
      {"\u00a0", "\"\\u{a0}\""},
      {"e\u0301", "\"e\\u{301}\""},
      {"\u2028\u2029", "\"\\u{2028}\\u{2029}\""},
      {"\u200b\u200d\ufeff", "\"\\u{200b}\\u{200d}\\u{feff}\""},  // Cf
      {"\u3000\u2009", "\"\\u{3000}\\u{2009}\""},                 // Zs other than space
      {"\ue000", "\"\\u{e000}\""},                                // Co
      {"\U000f0000", "\"\\u{f0000}\""},                           // Co, supplementary
      {"\xef\xbf\xbf", "\"\\u{ffff}\""},                          // Cn
      {"\u0378", "\"\\u{378}\""},                                 // Cn
      {"\u0085", "\"\\u{85}\""},                                  // Cc beyond ASCII
      {"\u0903", "\"\u0903\""},     // a spacing mark (Mc) that is not Grapheme_Extend: kept
      {"\u200c", "\"\\u{200c}\""},  // Grapheme_Extend and Cf
      {"\U0001f600 \u062a", "\"\U0001f600 \u062a\""},
      {"https://panel.kavro.test/a?b=1&c=2#d", "\"https://panel.kavro.test/a?b=1&c=2#d\""},
      {"\xff", "\"\ufffd\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quote_script_string(c.value), c.quoted) << c.value;
  }
}

TEST(QuoteScriptString, NulBeforeADigitIsNoOctalEscape) {
  EXPECT_EQ(quote_script_string(std::string("\0"
                                            "1",
                                            2)),
            "\"\\u{0}1\"");
  EXPECT_EQ(quote_script_string(std::string("\0"
                                            "9\0",
                                            3)),
            "\"\\u{0}9\\0\"");
}

TEST(MainWindowPageScript, PrefixThenPageScript) {
  EXPECT_EQ(main_window_page_script("https://h/\"x", "fa", "run();\n"),
            "window.__KV_PANEL_URL=\"https://h/\\\"x\";\n"
            "window.__KV_BOOT_LANG=\"fa\";\n"
            "run();\n");
  EXPECT_EQ(main_window_page_script("u", "", ""),
            "window.__KV_PANEL_URL=\"u\";\nwindow.__KV_BOOT_LANG=\"\";\n");
}

// Hard values through a real script engine: each quoted literal, in sloppy and in strict code,
// must give back exactly the value's code points.
TEST(QuoteScriptString, RoundTripsThroughAScriptEngine) {
  if (std::system("command -v node >/dev/null 2>&1") != 0) GTEST_SKIP() << "node is not installed";
  const std::vector<std::string> values = {
      "",
      "a\"b\\c",
      std::string("\0"
                  "1\0"
                  "7\0x\0",
                  7),
      "\\u{41}\\x41\\101",
      "'\"`${x}</script>",
      "line\nfeed\rreturn\u2028sep\u2029para\u0085next",
      "\x7f\x01\x1b\u00a0\u00ad\u0301\u200b\u200e\u202e\ufeff\ue000\U0010fffd\u0378",
      "https://panel.kavro.test/app?q=\"';alert(1)//\\",
      "\u062a\u0627\u0631\u0646\u0645\u0627 \U0001f600",
  };
  char dir_template[] = "/tmp/spine-quote-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template;
  std::string script = "'use strict';\nconst results = [];\n";
  std::string expected;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::string quoted = quote_script_string(values[i]);
    script += "results.push(Array.from(" + quoted + ", (ch) => ch.codePointAt(0)).join(','));\n";
    script += "results.push(Array.from((0, eval)(" + quote_script_string(quoted) +
              "), (ch) => ch.codePointAt(0)).join(','));\n";
    std::string points;
    // Decode the value's UTF-8 by hand: it is the oracle here.
    for (std::size_t j = 0; j < values[i].size();) {
      const auto b = static_cast<unsigned char>(values[i][j]);
      unsigned cp = b;
      std::size_t n = 1;
      if (b >= 0xf0)
        cp = b & 0x07, n = 4;
      else if (b >= 0xe0)
        cp = b & 0x0f, n = 3;
      else if (b >= 0xc0)
        cp = b & 0x1f, n = 2;
      for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (values[i][j + k] & 0x3f);
      j += n;
      if (!points.empty()) points += ',';
      points += std::to_string(cp);
    }
    expected += points + "\n" + points + "\n";
  }
  script += "process.stdout.write(results.map((r) => r + '\\n').join(''));\n";
  const std::string path = dir + "/quote.js";
  std::ofstream(path) << script;
  FILE* pipe = popen(("node " + path).c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << script;
  EXPECT_EQ(output, expected);
  std::remove(path.c_str());
  rmdir(dir.c_str());
}

}  // namespace
}  // namespace kavro
