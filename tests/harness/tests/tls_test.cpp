// The sandbox's TLS is real: libcurl, with its default verification, trusts the origin's
// certificate for the test hosts and fails for names the sandbox does not map.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

struct Fetched {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
};

size_t collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

Fetched fetch(const std::string& url) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  Fetched f;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &f.body);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, 10000L);
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  f.code = curl_easy_perform(curl.get());
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &f.status);
  return f;
}

class HarnessTls : public testing::TestWithParam<const char*> {};

TEST_P(HarnessTls, MappedHostVerifies) {
  const Fetched f = fetch(std::string("https://") + GetParam() + "/");
  ASSERT_EQ(f.code, CURLE_OK) << curl_easy_strerror(f.code);
  EXPECT_EQ(f.status, 200);
  EXPECT_NE(f.body.find("<html"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(EveryTestHost, HarnessTls,
                         testing::Values("panel.kavro.test", "play.kavro.test", "www.kavro.test",
                                         "a.b.kavro.test", "kavro.test", "evil.example",
                                         "evilkavro.test"));

TEST(HarnessTlsFailures, UnmappedHostDoesNotResolve) {
  EXPECT_EQ(fetch("https://nowhere.kavro.test/").code, CURLE_COULDNT_RESOLVE_HOST);
  EXPECT_EQ(fetch("https://example.org/").code, CURLE_COULDNT_RESOLVE_HOST);
}

TEST(HarnessTlsFailures, CertificateIsCheckedAgainstTheName) {
  // 127.0.0.2 reaches the origin, but the certificate does not name it.
  EXPECT_EQ(fetch("https://127.0.0.2/").code, CURLE_PEER_FAILED_VERIFICATION);
}

}  // namespace
